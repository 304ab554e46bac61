/*
 * Checks SHA-1 digests, a cache that maps whole paths to text, and the script calls import and
 * zo.Secret, whose results depend on the modules read into that cache. The script tests write
 * module files, call setup() and then fill(), which reads a fixed list of modules. They then
 * change files on disk and compare results before and after another fill(), to tell cached text
 * from text read afresh.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "host/module_cache.h"
#include "host/sha1.h"
#include "support/script_host.h"

namespace {

TEST(Sha1, PublishedTestVectors) {
  struct Case {
    std::string message, digest;
  };
  const Case cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "a49b2446a02c645bf419f995b67091253a04a259"},
  };
  for (const Case& c : cases) EXPECT_EQ(zoSha1Hex(c.message.data(), c.message.size()), c.digest) << c.message;

  // One million times "a", given in pieces.
  ZOSha1 sha1;
  // 1000 is 15 * 64 + 40, so the first piece leaves 40 bytes of an unfinished block that the next
  // update must carry on from.
  std::string piece(1000, 'a');
  for (int i = 0; i < 1000; ++i) sha1.update(piece.data(), piece.size());
  unsigned char digest[ZOSha1::kDigestSize];
  sha1.finish(digest);
  EXPECT_EQ(zoHexDigest(digest), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");

  // Lengths where the padding and the bit count fill one block or spill
  // into another; the same digester is reused after each finish.
  const std::pair<size_t, const char*> lengths[] = {
      {55, "c1c8bbdc22796e28c0e15163d20899b65621d65a"},  {56, "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
      {63, "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},  {64, "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
      {119, "ee971065aaa017e0632a8ca6c77bb3bf8b1dfc56"}, {120, "f34c1488385346a55709ba056ddd08280dd4c6d6"},
  };
  // Padding takes at least one marker byte and an eight-byte length: 55 + 9 = 64 just fills a
  // block, while 56 needs a second. 119 and 120 repeat this one block later.
  for (const auto& [n, expected] : lengths) {
    const std::string message(n, 'a');
    sha1.update(message.data(), n);
    sha1.finish(digest);
    EXPECT_EQ(zoHexDigest(digest), expected) << n << " bytes";
  }
}

TEST(ModuleCache, AddAndRead) {
  EXPECT_EQ(zoLuaReadCache("/never/added.lua"), nullptr);
  zoLuaCacheAdd("/cache/test/a.lua", "first");
  // Adding a path again replaces its text. The explicit length of 7 keeps what follows the zero
  // byte, so a cache that treated texts as C strings would hand back only "sec".
  zoLuaCacheAdd("/cache/test/a.lua", std::string("sec\0ond", 7));
  ASSERT_NE(zoLuaReadCache("/cache/test/a.lua"), nullptr);
  EXPECT_EQ(*zoLuaReadCache("/cache/test/a.lua"), std::string("sec\0ond", 7));
  EXPECT_EQ(zoLuaReadCache("/cache/test/a.lu"), nullptr) << "paths are compared whole";
}

class Modules : public ScriptTest {
 protected:
  void fill() {
    const char* const modules[] = {"listed", "gone", "sub/deep", ""};
    zoLuaFillModuleCache(modules);
  }
};

TEST_F(Modules, ImportUsesTheTextReadAtSetUp) {
  game_.write("listed.lua", "log('from cache') return 'v1', ...\n");
  game_.write("sub/deep.lua", "error('deep failure')\n");
  setup();
  testing::internal::CaptureStderr();
  // "gone" is the only listed name with no file written above, so exactly one warning is expected.
  fill();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to read " + prefix_ + "/gone.lua\n");

  game_.write("listed.lua", "return 'v2'\n");
  // The disk now says v2, so the log line and v1 can only come from the text read by fill(). The
  // extra argument reaches the module as "..." and comes back as b.
  EXPECT_EQ(logged("a, b = import('listed', 'arg')"), "<<string>>:1: from cache\n");
  EXPECT_EQ(eval("a .. b"), "v1arg");
  EXPECT_EQ(run("import('sub/deep')"), "[string \"deep.lua\"]:1: deep failure");
  // A listed module that was missing is looked for on disk at import.
  EXPECT_EQ(run("import('gone')"), "test:1: File " + prefix_ + "/gone.lua does no exist");
  // The failed import above must leave nothing behind: once the file exists, import finds it
  // without another fill().
  game_.write("gone.lua", "return 'here now'\n");
  EXPECT_EQ(eval("import('gone')"), "here now");

  // The next set-up reads the files again.
  testing::internal::CaptureStderr();
  fill();
  testing::internal::GetCapturedStderr();
  // This module was already imported as v1, so neither its old text nor its old result may outlast
  // a fill().
  EXPECT_EQ(eval("import('listed')"), "v2");
}

TEST_F(Modules, SecretDependsOnTheTextAndTheModules) {
  game_.write("listed.lua", "return 1\n");
  setup();
  testing::internal::CaptureStderr();
  fill();
  std::string secret = eval("zo.Secret('abc')");
  EXPECT_TRUE(testing::internal::RE::FullMatch(secret, "[0-9a-f]{40}")) << secret;
  EXPECT_EQ(eval("zo.Secret('abc')"), secret);
  // The script receives \0, making a four-byte argument; a digest that stopped at the zero byte
  // would make the first pair equal.
  EXPECT_EQ(eval("zo.Secret('abc\\0') ~= zo.Secret('abc') and zo.Secret('abd') ~= zo.Secret('abc')"), "true");
  EXPECT_EQ(eval("zo.Secret(12) == zo.Secret('12')"), "true");

  // A changed module changes every secret; the same modules give the same.
  game_.write("listed.lua", "return 2\n");
  fill();
  EXPECT_NE(eval("zo.Secret('abc')"), secret);
  game_.write("listed.lua", "return 1\n");
  // Going back to the first text must bring back the first secret, so it cannot depend on how
  // often or when the modules were read.
  fill();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(eval("zo.Secret('abc')"), secret);

  EXPECT_EQ(run("zo.Secret()"), "test:1: Expecting at least 1 args, got 0.");
  EXPECT_EQ(run("zo.Secret({})"), "test:1: Expecting a string");
}

}  // namespace
