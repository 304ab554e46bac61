// Reading and writing PNG files: PngSuite against ImageMagick's decoding,
// the crop box, the cropped form with its "ZOBB" record, damaged files and
// pasting.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <zlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "image/image_buffer.h"
#include "image/png.h"
#include "support/png_file.h"
#include "support/test_support.h"

namespace {

using Buffer = std::unique_ptr<ZOImageBuffer>;

std::string suite_dir() {
  const char* env = getenv("KELVANE_PNGSUITE");
  return env ? env : KELVANE_PNGSUITE_DIR;
}

std::vector<std::string> suite_files() {
  std::vector<std::string> names;
  if (DIR* dir = opendir(suite_dir().c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Reads `path` and returns the buffer, and what was logged in `log`.
Buffer read(const std::string& path, std::string* log = nullptr, const char* name = "img") {
  testing::internal::CaptureStderr();
  Buffer b(zoReadImage(path.c_str(), name));
  std::string out = testing::internal::GetCapturedStderr();
  if (log) *log = out;
  return b;
}

// The word at whole-image column x, row y counted from the top; 0 outside the box.
uint32_t pixel_at(const ZOImageBuffer& b, int x, int y_from_top) {
  int row = b.height - 1 - y_from_top;
  if (x < b.bb_left || x > b.bb_right || row < b.bb_bottom || row > b.bb_top) return 0;
  return b.bb_pixels[(row - b.bb_bottom) * b.bb_width() + (x - b.bb_left)];
}

// The image as ImageMagick decodes it, RGBA bytes top row first, with no
// colour-space conversion; empty when ImageMagick is not installed.
std::vector<unsigned char> magick_rgba(const std::string& path, int width, int height) {
  const char* convert = "/usr/bin/convert";
  if (access(convert, X_OK) != 0) return {};
  std::string command = std::string(convert) + " '" + path + "' -set colorspace sRGB -depth 8 rgba:-";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::vector<unsigned char> bytes(static_cast<size_t>(width) * height * 4);
  size_t got = fread(bytes.data(), 1, bytes.size(), pipe);
  pclose(pipe);
  if (got != bytes.size()) bytes.clear();
  return bytes;
}

// Width and height from the file's header.
bool header_size(const std::string& path, int* width, int* height) {
  std::ifstream in(path, std::ios::binary);
  unsigned char h[24];
  if (!in.read(reinterpret_cast<char*>(h), 24)) return false;
  *width = h[16] << 24 | h[17] << 16 | h[18] << 8 | h[19];
  *height = h[20] << 24 | h[21] << 16 | h[22] << 8 | h[23];
  return true;
}

TEST(PngSuite, ValidFilesDecodeAsImageMagickDoes) {
  std::vector<std::string> files = suite_files();
  if (files.empty()) GTEST_SKIP() << "no PngSuite at " << suite_dir();
  int compared = 0;
  for (const std::string& name : files) {
    if (name[0] == 'x') continue;
    SCOPED_TRACE(name);
    std::string path = suite_dir() + "/" + name, log;
    Buffer b = read(path, &log);
    ASSERT_NE(b, nullptr) << log;
    EXPECT_EQ(log, "");
    int width, height;
    ASSERT_TRUE(header_size(path, &width, &height));
    EXPECT_EQ(b->width, width);
    EXPECT_EQ(b->height, height);
    EXPECT_EQ(b->scaling, 1);
    std::vector<unsigned char> want = magick_rgba(path, width, height);
    if (want.empty()) continue;
    ++compared;
    // ImageMagick scales 16-bit samples to 8 bits by rounding; the reader
    // keeps the high byte.
    const int tolerance = name.compare(6, 2, "16") == 0 ? 1 : 0;
    int bad = 0;
    for (int y = 0; y < height && bad < 5; ++y) {
      for (int x = 0; x < width && bad < 5; ++x) {
        const unsigned char* w = &want[(static_cast<size_t>(y) * width + x) * 4];
        uint32_t got = pixel_at(*b, x, y);
        int ga = got >> 24, gr = got >> 16 & 0xff, gg = got >> 8 & 0xff, gb = got & 0xff;
        // Outside the box everything is transparent; inside, colours of
        // transparent pixels are not compared.
        bool same = std::abs(ga - w[3]) <= tolerance &&
                    (w[3] == 0 || (std::abs(gr - w[0]) <= tolerance && std::abs(gg - w[1]) <= tolerance &&
                                   std::abs(gb - w[2]) <= tolerance));
        if (!same) {
          ++bad;
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << got << ", ImageMagick has "
                        << int(w[0]) << " " << int(w[1]) << " " << int(w[2]) << " " << int(w[3]);
        }
      }
    }
  }
  if (compared == 0) GTEST_SKIP() << "ImageMagick's convert is not installed: sizes checked, pixels not";
}

// Values read off the files by hand, for machines without ImageMagick.
TEST(PngSuite, HandCheckedPixels) {
  if (suite_files().empty()) GTEST_SKIP() << "no PngSuite at " << suite_dir();
  struct Case {
    const char* file;
    int x, y;  // from the top-left
    uint32_t want;
    int bb_left, bb_bottom, bb_right, bb_top;
  };
  const Case cases[] = {
      // 2-bit grey: the four levels in bands of 4 columns.
      {"basn0g02.png", 0, 0, 0xff000000, 0, 0, 31, 31},
      {"basn0g02.png", 4, 0, 0xff555555, 0, 0, 31, 31},
      {"basn0g02.png", 8, 0, 0xffaaaaaa, 0, 0, 31, 31},
      {"basn0g02.png", 12, 0, 0xffffffff, 0, 0, 31, 31},
      // 8-bit RGB: opaque, the whole image.
      {"basn2c08.png", 0, 0, 0xffffffff, 0, 0, 31, 31},
      {"basn2c08.png", 31, 31, 0xff000000, 0, 0, 31, 31},
      // 16-bit RGBA, the high bytes of (0, 0, 0xffxx, 0xf7xx) and (0x49xx, 0xffxx, 0, 0x52xx).
      {"basn6a16.png", 16, 16, 0xf70000ff, 1, 1, 30, 30},
      {"basn6a16.png", 20, 5, 0x5249ff00, 1, 1, 30, 30},
      // Palette with tRNS: cropped like RGBA; a transparent entry keeps its colour.
      {"tbbn3p08.png", 16, 16, 0xff9e9e9e, 2, 1, 29, 29},
      {"tbbn3p08.png", 2, 2, 0x00ffffff, 2, 1, 29, 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
    Buffer b = read(suite_dir() + "/" + c.file);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pixel_at(*b, c.x, c.y), c.want) << std::hex << pixel_at(*b, c.x, c.y);
    EXPECT_EQ(b->bb_left, c.bb_left);
    EXPECT_EQ(b->bb_bottom, c.bb_bottom);
    EXPECT_EQ(b->bb_right, c.bb_right);
    EXPECT_EQ(b->bb_top, c.bb_top);
  }
}

TEST(PngSuite, InterlacedFilesMatchTheirTwins) {
  std::vector<std::string> files = suite_files();
  if (files.empty()) GTEST_SKIP() << "no PngSuite at " << suite_dir();
  int pairs = 0;
  for (const std::string& name : files) {
    if (name.size() != 12 || name[3] != 'i') continue;
    std::string twin = name;
    twin[3] = 'n';
    if (!std::binary_search(files.begin(), files.end(), twin)) continue;
    SCOPED_TRACE(name);
    Buffer a = read(suite_dir() + "/" + name), b = read(suite_dir() + "/" + twin);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->num_bb_pixels(), b->num_bb_pixels());
    EXPECT_EQ(a->bb_left, b->bb_left);
    EXPECT_EQ(a->bb_top, b->bb_top);
    EXPECT_TRUE(std::equal(a->bb_pixels, a->bb_pixels + a->num_bb_pixels(), b->bb_pixels));
    ++pairs;
  }
  EXPECT_GT(pairs, 20);
}

TEST(PngSuite, CorruptFilesAreLoggedAndRejected) {
  std::vector<std::string> files = suite_files();
  if (files.empty()) GTEST_SKIP() << "no PngSuite at " << suite_dir();
  int rejected = 0;
  for (const std::string& name : files) {
    if (name[0] != 'x') continue;
    SCOPED_TRACE(name);
    std::string path = suite_dir() + "/" + name, log;
    EXPECT_EQ(read(path, &log), nullptr);
    bool signature = name[1] == 's' || name == "xcrn0g04.png" || name == "xlfn0g04.png";
    std::string want = signature ? path + " has an invalid PNG signature\n" : "libpng error while reading " + path + ": ";
    EXPECT_NE(log.find(want), std::string::npos) << log;
    ++rejected;
  }
  EXPECT_EQ(rejected, 14);
}

class PngFiles : public testing::Test {
 protected:
  std::string file(const std::string& name) { return dir_.path() + "/" + name; }
  TempDir dir_;
};

// A 10 x 8 image, transparent but for the given pixels (top-left origin).
std::vector<uint32_t> sparse(std::initializer_list<std::pair<int, int>> points, uint32_t colour = 0xff102030) {
  std::vector<uint32_t> pixels(80, 0x00ffffff);  // transparent white: colour alone does not count
  for (auto [x, y] : points) pixels[y * 10 + x] = colour;
  return pixels;
}

TEST_F(PngFiles, CropBoxes) {
  struct Case {
    const char* what;
    std::vector<uint32_t> pixels;
    bool alpha;
    int left, bottom, right, top;
  };
  const Case cases[] = {
      {"one pixel in column 3 of row 5", sparse({{3, 5}}), true, 3, 2, 3, 2},
      {"wholly transparent: the top-right pixel", sparse({}), true, 9, 7, 9, 7},
      {"alpha 1 counts", sparse({{0, 0}, {6, 7}}, 0x01000000), true, 0, 0, 6, 7},
      {"two pixels spanning the box", sparse({{1, 6}, {8, 2}}), true, 1, 1, 8, 5},
      {"no alpha: the whole image", sparse({{3, 5}}), false, 0, 0, 9, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(write_png(file("c.png"), 10, 8, c.pixels, c.alpha));
    Buffer b = read(file("c.png"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 10);
    EXPECT_EQ(b->height, 8);
    EXPECT_EQ(b->bb_left, c.left);
    EXPECT_EQ(b->bb_bottom, c.bottom);
    EXPECT_EQ(b->bb_right, c.right);
    EXPECT_EQ(b->bb_top, c.top);
    // Every stored word is the file's pixel (opaque when the file has no alpha).
    for (int r = 0; r < b->bb_height(); ++r)
      for (int col = 0; col < b->bb_width(); ++col) {
        uint32_t want = c.pixels[(7 - (b->bb_bottom + r)) * 10 + b->bb_left + col];
        if (!c.alpha) want |= 0xff000000;
        ASSERT_EQ(b->bb_pixels[r * b->bb_width() + col], want) << "box column " << col << ", row " << r;
      }
  }
}

TEST_F(PngFiles, RowsAreStoredBottomFirst) {
  // Column 0 of a 1 x 3 image: red on top, green, blue at the bottom.
  ASSERT_TRUE(write_png(file("rows.png"), 1, 3, {0xffff0000, 0xff00ff00, 0xff0000ff}));
  Buffer b = read(file("rows.png"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->bb_pixels[0], 0xff0000ffu);
  EXPECT_EQ(b->bb_pixels[2], 0xffff0000u);
}

TEST_F(PngFiles, VariantSuffixSetsTheScaling) {
  ASSERT_TRUE(write_png(file("hero_05x.png"), 1, 1, {0xffffffff}));
  Buffer b = read(file("hero_05x.png"), nullptr, "hero");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->scaling, 0.5f);
  EXPECT_EQ(b->name, "hero");
}

TEST_F(PngFiles, WrittenImagesReadBackExactly) {
  ZOImageBuffer b("written");
  b.width = 10;
  b.height = 8;
  b.bb_left = 2;
  b.bb_bottom = 1;
  b.bb_right = 4;
  b.bb_top = 2;
  b.allocate_pixels(6);
  const uint32_t words[6] = {0xff112233, 0x80445566, 0x00778899, 0x01aabbcc, 0xffddeeff, 0x7f000000};
  std::copy(words, words + 6, b.bb_pixels);
  zoWriteImage(file("w.png").c_str(), &b);
  Buffer back = read(file("w.png"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->width, 10);
  EXPECT_EQ(back->height, 8);
  EXPECT_EQ(back->bb_left, 2);
  EXPECT_EQ(back->bb_bottom, 1);
  EXPECT_EQ(back->bb_right, 4);
  EXPECT_EQ(back->bb_top, 2);
  EXPECT_TRUE(std::equal(words, words + 6, back->bb_pixels));
}

TEST_F(PngFiles, WrittenFileLayout) {
  // A 2 x 1 box: the header, one uncompressed "ZOBB" text chunk, and the
  // colours as red, green, blue, alpha.
  ZOImageBuffer b("layout");
  b.width = 10;
  b.height = 8;
  b.bb_left = 3;
  b.bb_right = 4;
  b.bb_bottom = b.bb_top = 2;
  b.allocate_pixels(2);
  b.bb_pixels[0] = 0x80ff0000;
  b.bb_pixels[1] = 0xff0000ff;
  zoWriteImage(file("l.png").c_str(), &b);
  std::string bytes = read_file(file("l.png"));
  const unsigned char ihdr[] = {0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 2, 0, 0, 0, 1, 8, 6, 0, 0, 0};
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_EQ(bytes.substr(8, sizeof ihdr), std::string(reinterpret_cast<const char*>(ihdr), sizeof ihdr));
  // Length 18, "tEXt", "ZOBB\0w10h8l3b2r4t2", and the chunk's CRC.
  const unsigned char text[] = {0,   0,   0,   18,  't', 'E', 'X', 't', 'Z', 'O', 'B', 'B', 0,   'w', '1',
                                '0', 'h', '8', 'l', '3', 'b', '2', 'r', '4', 't', '2', 0xbf, 0x99, 0x2e, 0xc7};
  EXPECT_EQ(bytes.substr(33, sizeof text), std::string(reinterpret_cast<const char*>(text), sizeof text));
  Buffer back = read(file("l.png"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->bb_pixels[0], 0x80ff0000u);
  EXPECT_EQ(back->bb_pixels[1], 0xff0000ffu);
}

TEST_F(PngFiles, WriteFailuresAreLoggedAndLeaveNoFile) {
  ZOImageBuffer empty("empty");  // a glyph of zero columns
  empty.bb_right = -1;
  empty.allocate_pixels(0);
  testing::internal::CaptureStderr();
  zoWriteImage(file("empty.png").c_str(), &empty);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("libpng error while writing " + file("empty.png") + ": "), std::string::npos) << log;
  EXPECT_NE(access(file("empty.png").c_str(), F_OK), 0);

  ZOImageBuffer one("one");
  one.allocate_pixels(1);
  testing::internal::CaptureStderr();
  zoWriteImage(file("no/such/dir.png").c_str(), &one);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Unable to open " + file("no/such/dir.png") + " for writing: No such file or directory.\n");
}

TEST_F(PngFiles, CroppedFormRecordMustMatchThePixels) {
  // The file holds a 3 x 2 box; the record claims a box in a 10 x 8 image.
  std::vector<uint32_t> pixels(6, 0xff00ff00);
  struct Case {
    const char* record;
    bool accepted;
  };
  const Case cases[] = {
      {"w10h8l2b1r4t2", true},
      {"w10h8l3b1r4t2", true},      // narrower than the file: the left columns are used
      {"w10h8l2b1r5t2", false},     // wider than the file
      {"w10h8l2b1r4t3", false},     // three rows, the file has two
      {"w10h8l2b1r4t1", false},     // one row
      {"w4h8l2b1r4t2", false},      // box beyond the whole image
      {"w10h2l2b1r4t2", false},     // box above the whole image
      {"w10h8l-1b1r1t2", false},    // negative column
      {"w10h8l2b1r4", false},       // incomplete
      {"w10h8l2b1r4t99999999999999999999", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    ASSERT_TRUE(write_png(file("zobb.png"), 3, 2, pixels, true, c.record));
    std::string log;
    Buffer b = read(file("zobb.png"), &log);
    EXPECT_EQ(b != nullptr, c.accepted) << log;
    if (c.accepted) {
      EXPECT_EQ(log, "");
      EXPECT_EQ(b->width, 10);
      EXPECT_EQ(b->bb_pixels[0], 0xff00ff00u);
    } else {
      EXPECT_NE(log.find("has a ZOBB record \"" + std::string(c.record) + "\" that does not match its 3x2 pixels"),
                std::string::npos)
          << log;
    }
  }
}

TEST_F(PngFiles, UnreadableFilesAreLogged) {
  std::string log;
  EXPECT_EQ(read(file("missing.png"), &log), nullptr);
  EXPECT_EQ(log, "Error: Unable to open " + file("missing.png") + " for reading: No such file or directory\n");
  dir_.write("short.png", "\x89PNG");
  EXPECT_EQ(read(file("short.png"), &log), nullptr);
  EXPECT_EQ(log, "Unable to read first 8 bytes of " + file("short.png") + "\n");
  dir_.write("text.png", "not a picture at all");
  EXPECT_EQ(read(file("text.png"), &log), nullptr);
  EXPECT_EQ(log, file("text.png") + " has an invalid PNG signature\n");
}

// Writes a PNG signature and an IHDR chunk (with a correct CRC) declaring
// the given size, and nothing else.
std::string header_only(uint32_t width, uint32_t height) {
  std::string chunk = "IHDR";
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>(v >> shift & 0xff);
  chunk += std::string("\x08\x06\x00\x00\x00", 5);
  uint32_t crc = 0xffffffff;
  for (unsigned char c : chunk) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xedb88320 ^ (crc >> 1) : crc >> 1;
  }
  crc ^= 0xffffffff;
  std::string out = "\x89PNG\r\n\x1a\n";
  out += std::string("\0\0\0\x0d", 4) + chunk;
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(crc >> shift & 0xff);
  return out;
}

TEST_F(PngFiles, HugeDeclaredSizesAreRefusedBeforeAllocating) {
  const std::pair<uint32_t, uint32_t> sizes[] = {{1000000, 1000000}, {16384, 16384}, {20000, 1}, {0x7fffffff, 1}};
  for (auto [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    dir_.write("huge.png", header_only(w, h));
    std::string log;
    EXPECT_EQ(read(file("huge.png"), &log), nullptr);
    EXPECT_NE(log.find("libpng error while reading " + file("huge.png") + ": "), std::string::npos) << log;
  }
}

// A chunk: its length, type, data and CRC, as the format lays them out.
std::string png_chunk(const std::string& type, const std::string& data, uint32_t declared_length) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(declared_length >> shift & 0xff);
  std::string body = type + data;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size());
  out += body;
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(crc >> shift & 0xff);
  return out;
}

TEST_F(PngFiles, MemoryFollowsTheImageNotWhatAFileDeclares) {
  // Text chunks that declare hundreds of megabytes in a file of a few bytes.
  const std::string ihdr = header_only(1, 1).substr(8);
  for (const char* type : {"tEXt", "zTXt", "iTXt"}) {
    SCOPED_TRACE(type);
    dir_.write("text.png", "\x89PNG\r\n\x1a\n" + ihdr + png_chunk(type, std::string("ZOBB\0abc", 8), 880000000));
    long growth = peak_growth_kb([&] { delete zoReadImage(file("text.png").c_str(), "img"); });
    ASSERT_GE(growth, 0);
    EXPECT_LT(growth, 16 * 1024) << "kB";
  }
  // An 8192 x 8192 image, made row by row: decoding holds the output and
  // little else (no second copy while cropping).
  const int side = 8192;
  std::string header = header_only(side, side).substr(8);
  std::string idat;
  {
    z_stream z{};
    deflateInit(&z, 9);
    std::vector<unsigned char> row(1 + side * 4, 0), out(1 << 16);
    for (int r = 0; r < side; ++r) {
      // One opaque pixel in the middle, so the crop box is small.
      row[1 + (side / 2) * 4 + 3] = r == side / 2 ? 0xff : 0;
      z.next_in = row.data();
      z.avail_in = row.size();
      int flush = r == side - 1 ? Z_FINISH : Z_NO_FLUSH;
      do {
        z.next_out = out.data();
        z.avail_out = out.size();
        deflate(&z, flush);
        idat.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
      } while (z.avail_out == 0);
    }
    deflateEnd(&z);
  }
  dir_.write("big.png", "\x89PNG\r\n\x1a\n" + header + png_chunk("IDAT", idat, idat.size()) +
                            png_chunk("IEND", "", 0));
  long growth = peak_growth_kb([&] {
    Buffer b(zoReadImage(file("big.png").c_str(), "img"));
    if (!b || b->bb_width() != 1 || b->bb_height() != 1) _exit(3);
  });
  const long output_kb = static_cast<long>(side) * side * 4 / 1024;
  ASSERT_GE(growth, 0);
  EXPECT_LT(growth, output_kb + output_kb / 4) << "kB, against an output of " << output_kb << " kB";
}

TEST_F(PngFiles, TruncatedAndDamagedFilesNeverCrash) {
  std::string whole = read_file(suite_files().empty() ? "" : suite_dir() + "/basn6a08.png");
  if (whole.empty()) {
    std::vector<uint32_t> pixels(32 * 32);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(i * 2654435761u);
    ASSERT_TRUE(write_png(file("src.png"), 32, 32, pixels));
    whole = read_file(file("src.png"));
  }
  // Every truncation is rejected with a logged reason.
  for (size_t length = 0; length < whole.size(); length += 13) {
    dir_.write("cut.png", whole.substr(0, length));
    std::string log;
    EXPECT_EQ(read(file("cut.png"), &log), nullptr) << length;
    EXPECT_NE(log, "") << length;
  }
  // Damaged bytes either decode or are rejected; the sanitizer build checks
  // that no access strays.
  std::mt19937 random(12345);
  for (int trial = 0; trial < 300; ++trial) {
    std::string damaged = whole;
    for (int k = 0; k < 3; ++k) damaged[8 + random() % (damaged.size() - 8)] ^= 1 << (random() % 8);
    dir_.write("bad.png", damaged);
    Buffer b = read(file("bad.png"));
    if (b) {
      ASSERT_LE(b->bb_right, b->width - 1);
      ASSERT_LE(b->bb_top, b->height - 1);
    }
  }
}

TEST(Paste, FitsOrIsRefused) {
  ZOImageBuffer dest("dest"), src("src");
  dest.bb_right = dest.width = 63;
  dest.bb_top = 3;
  dest.allocate_pixels(dest.num_bb_pixels());
  src.bb_right = 9;
  src.bb_top = 1;
  src.allocate_pixels(src.num_bb_pixels());
  std::fill(src.bb_pixels, src.bb_pixels + 20, 0xff00ff00);

  testing::internal::CaptureStderr();
  zoPasteImage(&src, &dest, 60, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "src too wide to be pasted into dest at x = 60\n");
  testing::internal::CaptureStderr();
  zoPasteImage(&src, &dest, 0, 3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "src too high to be pasted into dest at y = 3\n");
  EXPECT_TRUE(std::all_of(dest.bb_pixels, dest.bb_pixels + dest.num_bb_pixels(), [](uint32_t p) { return p == 0; }));

  zoPasteImage(&src, &dest, 54, 2);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 64; ++col) {
      bool inside = row >= 2 && col >= 54;
      ASSERT_EQ(dest.bb_pixels[row * 64 + col], inside ? 0xff00ff00u : 0u) << col << ", " << row;
    }
}

}  // namespace
