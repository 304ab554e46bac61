// The seeded generator against Knuth's published check, its reproducibility,
// and the script methods of zo.Random.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "base/random.h"
#include "particles/random.h"
#include "support/script_host.h"

namespace {

// 2009 batches of 1009 and 1009 batches of 2009 move the state over the same
// 2,027,081 values, so both end in the same state.
TEST(RandomGenerator, KnuthsPublishedCheck) {
  std::vector<int32_t> a(2009);
  ZORandomGenerator g;
  g.ran_start(310952);
  for (int m = 0; m < 2009; ++m) g.ran_array(a.data(), 1009);
  EXPECT_EQ(g.ran_x[0], 995235265);
  g.ran_start(310952);
  for (int m = 0; m < 1009; ++m) g.ran_array(a.data(), 2009);
  EXPECT_EQ(g.ran_x[0], 995235265);
}

TEST(RandomGenerator, DrawsTheFirstHundredOfEachBatch) {
  ZORandomGenerator g, batches;
  g.ran_start(7);
  batches.ran_start(7);
  std::vector<int32_t> batch(ZORandomGenerator::QUALITY);
  for (int b = 0; b < 3; ++b) {
    batches.ran_array(batch.data(), ZORandomGenerator::QUALITY);
    for (int i = 0; i < ZORandomGenerator::KK; ++i)
      ASSERT_EQ(g.nextDouble(), batch[i] / 1073741824.0) << "batch " << b << " value " << i;
  }
}

TEST(RandomGenerator, SameSeedSameSequence) {
  ZORandomGenerator a, b, other;
  a.ran_start(12345);
  b.ran_start(12345);
  other.ran_start(12346);
  bool differs = false;
  for (int i = 0; i < 500; ++i) {
    int n = 1 + i % 37;
    int32_t x = a.nextInt(n);
    ASSERT_EQ(x, b.nextInt(n));
    ASSERT_TRUE(x >= 0 && x < n);
    ASSERT_EQ(a.nextBool(), b.nextBool());
    double d = a.nextDouble();
    ASSERT_EQ(d, b.nextDouble());
    ASSERT_TRUE(d >= 0 && d < 1);
    float f = a.nextFloat();
    ASSERT_EQ(f, b.nextFloat());
    ASSERT_TRUE(f >= 0 && f <= 1);
    differs |= d != other.nextDouble();
  }
  EXPECT_TRUE(differs) << "another seed gives another sequence";
}

TEST(RandomGenerator, NextIntOfOneIsZeroAndConsumesAValue) {
  ZORandomGenerator a, b;
  a.ran_start(99);
  b.ran_start(99);
  EXPECT_EQ(a.nextInt(1), 0);
  b.nextDouble();
  EXPECT_EQ(a.nextDouble(), b.nextDouble());
  // The largest range still spreads over all 30 bits.
  int32_t largest = 0;
  for (int i = 0; i < 200; ++i) largest = std::max(largest, a.nextInt(1 << 30));
  EXPECT_GT(largest, 1 << 29);
}

TEST(RandomGenerator, ExtremeSeedsStart) {
  for (int32_t seed : {INT32_MAX, INT32_MIN, -1, 0}) {
    ZORandomGenerator g;
    g.ran_start(seed);
    double d = g.nextDouble();
    EXPECT_TRUE(d >= 0 && d < 1) << seed;
  }
}

TEST(RandomHelpers, StayInTheirRanges) {
  srandom(1);
  for (int i = 0; i < 10000; ++i) {
    float r = zoRandMinus1_1();
    ASSERT_TRUE(r >= -1 && r <= 1) << r;
    float b = zoRandBetween(2, 5);
    ASSERT_TRUE(b >= 2 && b <= 5) << b;
    ASSERT_EQ(zoRandBetween(0.3f, 0.3f), 0.3f);
  }
}

class RandomScripts : public ScriptTest {};

TEST_F(RandomScripts, SeededGeneratorsRepeatThroughTheirMethods) {
  setup();
  ASSERT_EQ(run("local function draw(g)\n"
                "  local out = {}\n"
                "  for i = 1, 50 do\n"
                "    local die, step, x, y = g:Int(6), g:Int(-3, 3), g:Num(), g:Num(10, 20)\n"
                "    assert(die >= 1 and die <= 6 and die == math.floor(die))\n"
                "    assert(step >= -3 and step <= 3 and step == math.floor(step))\n"
                "    assert(x >= 0 and x < 1 and y >= 10 and y < 20)\n"
                "    out[#out + 1] = die .. ',' .. step .. ',' .. x .. ',' .. tostring(g:Bool()) .. ',' .. y\n"
                "  end\n"
                "  return table.concat(out, ' ')\n"
                "end\n"
                "a, b = draw(zo.Random(2024)), draw(zo.Random{seed = 2024})\n"
                "unseeded, zero = draw(zo.Random()), draw(zo.Random(0))\n"),
            "");
  EXPECT_EQ(eval("a == b"), "true");
  EXPECT_EQ(eval("unseeded == zero"), "true");
  EXPECT_EQ(eval("a == zero"), "false");
  // The seed is read only at construction.
  ASSERT_EQ(run("g = zo.Random(5); g.seed = 6; x = g:Num(); y = zo.Random(5):Num()"), "");
  EXPECT_EQ(eval("x == y and g.seed == 6"), "true");
}

TEST_F(RandomScripts, Errors) {
  setup();
  struct {
    const char* code;
    const char* message;
  } cases[] = {
      {"zo.Random(1):Int(0)", "Invalid range for a random integer"},
      {"zo.Random(1):Int(5, 4)", "Invalid range for a random integer"},
      {"zo.Random(1):Int(0, 1073741824)", "Invalid range for a random integer"},
      {"zo.NextRandomInt(zo.Random(1))", "Expecting at least 2 args, got 1."},
      {"zo.NextRandomBool(zo.Wrap())", "Expecting a value of type zo.Random at position 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.code), c.message) << c.code;
  EXPECT_EQ(eval("zo.Random(1):Int(1, 1073741824) >= 1"), "true");
}

// Bounds that have no integer value, or whose range no integer holds, are
// refused, and every refusal names the script's line and the name it called
// (a method's arguments count from the one after the receiver), as the
// engine's function does when called directly: on LuaJIT the methods are
// Lua functions that call it, and must say the same, also from a loop hot
// enough to be compiled. (A tail call, `return g:Int(...)`, loses the
// caller's line and name on LuaJIT, as it does for LuaJIT's own functions.)
TEST_F(RandomScripts, BoundsAndErrorPositions) {
  setup();
  ASSERT_EQ(run("g = zo.Random(1) huge = 2^63"), "");
  const std::string out_of_range = "test:1: bad argument #1 to 'Int' (number out of range)";
  struct {
    const char* code;
    std::string message;
  } cases[] = {
      {"g:Int(0/0, 0/0)", out_of_range},
      {"g:Int(1/0, -1/0)", out_of_range},
      {"g:Int(1, 1/0)", "test:1: bad argument #2 to 'Int' (number out of range)"},
      {"g:Int(1e300, 1e300)", out_of_range},
      {"g:Int(huge, -huge)", out_of_range},
      {"g:Int(-1/0)", out_of_range},
      {"zo.NextRandomInt(g, 0/0)", "test:1: bad argument #2 to 'NextRandomInt' (number out of range)"},
      {"g:Int('x')", "test:1: bad argument #1 to 'Int' (number expected, got string)"},
      {"g:Int(0)", "test:1: Invalid range for a random integer"},
      {"g.Int()", "test:1: Expecting at least 2 args, got 0."},
  };
  for (const auto& c : cases) EXPECT_EQ(run(std::string("local v = ") + c.code), c.message) << c.code;
  // The largest bounds that are allowed still give numbers in the range.
  EXPECT_EQ(eval("g:Int(2^53 - 5, 2^53) >= 2^53 - 5 and g:Int(-2^53, -2^53 + 1) <= -2^53 + 1"), "true");
  EXPECT_EQ(eval("(function()\n"
                 "  for i = 1, 300 do\n"
                 "    local ok, e = pcall(function() local v = g:Int(1, i < 250 and 6 or 0/0) return v end)\n"
                 "    if not ok then return i .. ' ' .. e end\n"
                 "  end\n"
                 "end)()"),
            "250 test:3: bad argument #2 to 'Int' (number out of range)");
}

}  // namespace
