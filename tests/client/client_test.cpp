/*
 * Checks the client's frame stepping, command-line arguments, window size, key conversion and
 * error screen through plain function calls, with GLFW used here just for its key and modifier
 * constants. The stepping tests go through step(), which records the time steps handed to the
 * callback and leaves the accumulator with the caller, so consecutive calls on one accumulator act
 * as consecutive frames. The key tests go from GLFW code to engine key to name, and then back
 * again. The error screen tests compare wrapped lines, often through texts(), which drops each
 * line's kind.
 */
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/util.h"
#include "client/client.h"
#include "client/error_screen.h"
#include "object/object.h"

namespace {

// Runs one frame and returns the time steps the callback received, in order. The accumulator is
// both read and written: pass the same one again to continue from the last frame, or set it to 0
// to start afresh.
std::vector<double> step(double frame_time, double fixed_step, double* accumulated) {
  std::vector<double> steps;
  zoStepSimulation(frame_time, fixed_step, accumulated, [&](double dt) { steps.push_back(dt); });
  return steps;
}

TEST(Stepping, SlowFrameIsClampedAndRunsFiveFixedSteps) {
  double acc = 0;
  // The half second is clamped to 1/15 s, which on paper is four steps of 1/60 s.
  std::vector<double> steps = step(0.5, 1.0 / 60, &acc);
  ASSERT_EQ(steps.size(), 5u);
  for (double dt : steps) EXPECT_EQ(dt, 1.0 / 60);
  // Four subtractions leave a tiny positive remainder, so a fifth step runs
  // and the next frame pays the overshoot back.
  EXPECT_NEAR(acc, -1.0 / 60, 1e-12);
  EXPECT_LE(acc, 0);
  // The slack is needed because the result sits right at minus one step, where rounding can fall
  // on either side.
  EXPECT_GT(acc, -1.0 / 60 - 1e-12);
  // From about -1/60, adding 1/120 leaves about -1/120, so no step is due.
  EXPECT_TRUE(step(1.0 / 120, 1.0 / 60, &acc).empty());
  // Another 1/120 alone would only reach about zero; the extra nanosecond makes the accumulator
  // clearly positive, so one step runs.
  EXPECT_EQ(step(1.0 / 120 + 1e-9, 1.0 / 60, &acc).size(), 1u);
}

TEST(Stepping, FixedStepsKeepAccumulatorInRange) {
  double acc = 0;
  int total = 0;
  const double fixed = 1.0 / 60;
  // Irregular frame times: after every frame the debt is within one step.
  const double frames[] = {0.001, 0.016, 0.017, 0.033, 0.002, 0.2, 0.0, 0.0166};
  for (double f : frames) {
    total += static_cast<int>(step(f, fixed, &acc).size());
    EXPECT_LE(acc, 0);
    // No slack here, unlike the test above, because none of these frames brings the accumulator
    // close to a whole step of debt.
    EXPECT_GT(acc, -fixed);
  }
  EXPECT_GT(total, 0);
}

// With a step size of 0, all the accumulated time is handed over as one step and the accumulator
// returns to 0, but only once it exceeds 0.0025 s. Three frames of 0.001 s give nothing, nothing,
// then one step of 0.003. Exactly 0.0025 is carried into the next frame, where 0.01 makes it
// 0.0125.
TEST(Stepping, VariableSteps) {
  struct Case {
    double frame_time;
    std::vector<double> expected_steps;
    double expected_acc;
  };
  double acc = 0;
  // Runs in order: each row starts with what the row before left over.
  const Case cases[] = {
      {0.5, {1.0 / 15}, 0},          // clamped to 1/15 s, one step
      {0.001, {}, 0.001},            // too short: carried over
      {0.001, {}, 0.002},            // still at most 0.0025
      {0.001, {0.003}, 0},           // now more than 0.0025
      {0.0025, {}, 0.0025},          // exactly the threshold is not enough
      {0.01, {0.0125}, 0},
  };
  for (const Case& c : cases) {
    std::vector<double> steps = step(c.frame_time, 0, &acc);
    // Must end the test on a mismatch, as the loop below indexes both lists with the same i.
    ASSERT_EQ(steps.size(), c.expected_steps.size()) << "frame " << c.frame_time;
    for (size_t i = 0; i < steps.size(); ++i) EXPECT_NEAR(steps[i], c.expected_steps[i], 1e-12);
    EXPECT_NEAR(acc, c.expected_acc, 1e-12);
  }
  // A negative step size also selects variable steps.
  acc = 0;
  EXPECT_EQ(step(0.01, -1, &acc).size(), 1u);
}

// The program name is skipped, and the last argument that is not a known flag becomes the
// directory, or "data" if there is none. Flags may stand before or after it. Matching is exact:
// "--fullscreen" with two dashes is no flag, so it ends up as the directory.
TEST(ClientArgs, LastDirectoryWinsAndFlags) {
  struct Case {
    std::vector<const char*> argv;
    const char* dir;
    bool fullscreen;
    bool dev_link;
  };
  const Case cases[] = {
      {{"kelvane"}, "data", false, false},
      {{"kelvane", "-fullscreen", "game"}, "game", true, false},
      {{"kelvane", "one", "two"}, "two", false, false},
      {{"kelvane", "one", "-fullscreen"}, "one", true, false},
      {{"kelvane", "--fullscreen"}, "--fullscreen", false, false},
      {{"kelvane", "--dev-link", "game"}, "game", false, true},
      {{"kelvane", "game", "--dev-link", "-fullscreen"}, "game", true, true},
  };
  for (const Case& c : cases) {
    ZOClientArgs args = zoProcessArgs(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(args.dir, c.dir);
    EXPECT_EQ(args.fullscreen, c.fullscreen);
    EXPECT_EQ(args.dev_link, c.dev_link);
  }
}

// In these cases a design lower than 640 is scaled up to that height with its proportions kept,
// and one of 640 or more keeps its size. Fractions are cut, not rounded: 320x480 scales by
// 640/480, which gives a width of 426.67 and so 426.
TEST(ClientWindow, SizeFromDesignSize) {
  struct Case {
    float w, h;
    int width, height;
  };
  const Case cases[] = {
      {480, 320, 960, 640}, {1024, 768, 1024, 768}, {960, 480, 1280, 640},
      {960, 640, 960, 640}, {320, 480, 426, 640},   {640, 960, 640, 960},
  };
  for (const Case& c : cases) {
    int width, height;
    zoComputeWindowSize(c.w, c.h, &width, &height);
    EXPECT_EQ(width, c.width) << c.w << "x" << c.h;
    EXPECT_EQ(height, c.height) << c.w << "x" << c.h;
  }
}

// Pins the number of each listed key as well as its name, so renumbering any of them fails here.
// Keypad digits are left to the next test because their result depends on Num Lock.
TEST(Keys, ConversionTable) {
  struct Case {
    int glfw_key;
    const char* name;
    int value;
  };
  const Case cases[] = {
      {GLFW_KEY_0, "0", 1},           {GLFW_KEY_9, "9", 10},
      {GLFW_KEY_A, "A", 11},          {GLFW_KEY_Z, "Z", 36},
      {GLFW_KEY_SPACE, "space", 37},  {GLFW_KEY_TAB, "tab", 38},
      {GLFW_KEY_ENTER, "enter", 39},  {GLFW_KEY_UP, "up", 40},
      {GLFW_KEY_DOWN, "down", 41},    {GLFW_KEY_LEFT, "left", 42},
      {GLFW_KEY_RIGHT, "right", 43},  {GLFW_KEY_RIGHT_BRACKET, "]", 44},
      {GLFW_KEY_LEFT_BRACKET, "[", 45}, {GLFW_KEY_BACKSLASH, "\\", 46},
      {GLFW_KEY_SEMICOLON, ";", 47},  {GLFW_KEY_APOSTROPHE, "'", 48},
      {GLFW_KEY_COMMA, ",", 49},      {GLFW_KEY_PERIOD, ".", 50},
      {GLFW_KEY_SLASH, "/", 51},      {GLFW_KEY_EQUAL, "+", 52},
      {GLFW_KEY_MINUS, "-", 53},      {GLFW_KEY_GRAVE_ACCENT, "`", 54},
      {GLFW_KEY_DELETE, "del", 55},   {GLFW_KEY_ESCAPE, "esc", 56},
      // The rest of the keyboard; Backspace is no longer "del".
      {GLFW_KEY_BACKSPACE, "backspace", 57}, {GLFW_KEY_LEFT_SHIFT, "lshift", 58},
      {GLFW_KEY_RIGHT_SHIFT, "rshift", 59},  {GLFW_KEY_LEFT_CONTROL, "lctrl", 60},
      {GLFW_KEY_RIGHT_CONTROL, "rctrl", 61}, {GLFW_KEY_LEFT_ALT, "lalt", 62},
      {GLFW_KEY_RIGHT_ALT, "ralt", 63},      {GLFW_KEY_LEFT_SUPER, "lgui", 64},
      {GLFW_KEY_RIGHT_SUPER, "rgui", 65},    {GLFW_KEY_CAPS_LOCK, "capslock", 66},
      {GLFW_KEY_HOME, "home", 67},           {GLFW_KEY_END, "end", 68},
      {GLFW_KEY_PAGE_UP, "pageup", 69},      {GLFW_KEY_PAGE_DOWN, "pagedown", 70},
      {GLFW_KEY_INSERT, "insert", 71},       {GLFW_KEY_F1, "f1", 72},
      {GLFW_KEY_F12, "f12", 83},             {GLFW_KEY_KP_DIVIDE, "kp/", 95},
      {GLFW_KEY_KP_MULTIPLY, "kp*", 96},     {GLFW_KEY_KP_SUBTRACT, "kp-", 97},
      {GLFW_KEY_KP_ADD, "kp+", 98},          {GLFW_KEY_KP_ENTER, "kpenter", 99},
      {GLFW_KEY_PRINT_SCREEN, "printscreen", 100}, {GLFW_KEY_PAUSE, "pause", 101},
      {GLFW_KEY_MENU, "menu", 102},
      // Everything else is "unknown".
      {GLFW_KEY_F13, "unknown", 0},          {GLFW_KEY_SCROLL_LOCK, "unknown", 0},
      {GLFW_KEY_WORLD_1, "unknown", 0},      {GLFW_KEY_UNKNOWN, "unknown", 0},
  };
  for (const Case& c : cases) {
    ZOKey key = zoConvertKey(c.glfw_key, 0);
    EXPECT_EQ(key, c.value) << c.glfw_key;
    EXPECT_STREQ(zoKeyName(key), c.name) << c.glfw_key;
  }
}

// With Num Lock off, a keypad digit becomes its navigation key, so KP_7 gives "home" and the
// decimal point gives "del". KP_5 has none and becomes "unknown". KP_ADD is the contrast: it gives
// the same key either way.
TEST(Keys, KeypadDigitsNeedNumLock) {
  struct Case {
    int glfw_key;
    const char* with_num_lock;
    const char* without;
  };
  const Case cases[] = {
      {GLFW_KEY_KP_0, "kp0", "insert"},  {GLFW_KEY_KP_1, "kp1", "end"},      {GLFW_KEY_KP_2, "kp2", "down"},
      {GLFW_KEY_KP_3, "kp3", "pagedown"}, {GLFW_KEY_KP_4, "kp4", "left"},    {GLFW_KEY_KP_5, "kp5", "unknown"},
      {GLFW_KEY_KP_6, "kp6", "right"},   {GLFW_KEY_KP_7, "kp7", "home"},     {GLFW_KEY_KP_8, "kp8", "up"},
      {GLFW_KEY_KP_9, "kp9", "pageup"},  {GLFW_KEY_KP_DECIMAL, "kp.", "del"}, {GLFW_KEY_KP_ADD, "kp+", "kp+"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(zoKeyName(zoConvertKey(c.glfw_key, GLFW_MOD_NUM_LOCK)), c.with_num_lock) << c.glfw_key;
    EXPECT_STREQ(zoKeyName(zoConvertKey(c.glfw_key, 0)), c.without) << c.glfw_key;
  }
}

// Goes from engine key to name to GLFW code and back to the key, which works only if no two keys
// share a name. It also requires the table entry at index k to hold value k. The loop starts at 1
// because 0 is the unknown key.
TEST(Keys, NamesRoundTripThroughPhysicalKeys) {
  for (int k = 1; k < ZO_NUM_KEYS; ++k) {
    EXPECT_EQ(key_enum_vals[k].value, k);
    int code = zoGlfwKeyFromName(zoKeyName(k));
    ASSERT_GE(code, 0) << zoKeyName(k);
    // Num Lock is on so that names such as "kp7" come back as themselves; without it that code
    // would convert to "home".
    EXPECT_EQ(zoConvertKey(code, GLFW_MOD_NUM_LOCK), k);
  }
  // The table has one entry past the last key, with a null name.
  EXPECT_EQ(key_enum_vals[ZO_NUM_KEYS].name, nullptr);
  EXPECT_EQ(zoGlfwKeyFromName("lctrl"), GLFW_KEY_LEFT_CONTROL);
  EXPECT_EQ(zoConvertKey(zoGlfwKeyFromName("unknown"), GLFW_MOD_NUM_LOCK), ZO_KEY_UNKNOWN);
  EXPECT_EQ(zoGlfwKeyFromName("nonsense"), -1);
  EXPECT_EQ(zoGlfwKeyFromName("F1"), -1);  // names are as listed, case and all
  // Numbers outside the table, on either side, still get a printable name.
  EXPECT_STREQ(zoKeyName(ZO_NUM_KEYS), "unknown");
  EXPECT_STREQ(zoKeyName(-1), "unknown");
}

// The error screen's text, for a window of so many characters.
std::vector<std::string> texts(const std::vector<ZOErrorScreenLine>& lines) {
  std::vector<std::string> out;
  for (const ZOErrorScreenLine& line : lines) out.push_back(line.text);
  return out;
}

// Lays the error out in 30 columns and 40 rows, enough rows that nothing is cut. A continuation
// indents two beyond its own line: the traceback entry is indented by two for its tab, so its
// wrapped part is indented by four.
TEST(ErrorScreen, WrapsIndentsAndShowsOnlyWhatTheFontHas) {
  const std::string message = "main.lua:9: attempt to call field 'Spawn' (a nil value)";
  const std::string traceback = "stack traceback:\n\tmain.lua:9: in function 'start_the_level_now'\n\t[C]: ?";
  std::vector<ZOErrorScreenLine> lines = zoErrorScreenLines(message, traceback, 30, 40);
  const std::vector<std::string> want = {
      "Script error",
      "",
      "main.lua:9: attempt to call",   // at the last space that keeps half the line
      "  field 'Spawn' (a nil value)",  // continuations indent by two
      "",
      "stack traceback:",
      "  main.lua:9: in function",     // a tab indents by two
      "    'start_the_level_now'",
      "  [C]: ?",
      "",
      "The game stopped here. Save a",
      "  game file to push it and run",
      "  the game again.",
  };
  EXPECT_EQ(texts(lines), want);
  EXPECT_EQ(lines[0].kind, ZOErrorScreenLine::TITLE);
  EXPECT_EQ(lines[2].kind, ZOErrorScreenLine::MESSAGE);
  EXPECT_EQ(lines[6].kind, ZOErrorScreenLine::TRACEBACK);
  EXPECT_EQ(lines.back().kind, ZOErrorScreenLine::HINT);

  // A word longer than a line is cut; bytes the font has no glyph for show
  // as one "?" a character.
  lines = zoErrorScreenLines(std::string(25, 'x') + " caf\xc3\xa9\x01\r!", "", 10, 40);
  const std::vector<std::string> narrow = {"Script", "  error", "", "xxxxxxxxxx", "  xxxxxxxx", "  xxxxxxx",
                                           "  caf?" "?!"};
  std::vector<std::string> got = texts(lines);
  ASSERT_GE(got.size(), narrow.size());
  // The hint follows in further lines, so only the start is compared; the size check above keeps
  // begin() + 7 in range.
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 7), narrow);
  for (const ZOErrorScreenLine& line : lines) EXPECT_LE(line.text.size(), 10u) << line.text;
}

// Title, blank, message and blank take rows 0 to 3. The hint has 74 characters, so at 80 columns
// it needs just row 11. That leaves rows 4 to 10 for the traceback, the last of them "..." for
// what was dropped.
TEST(ErrorScreen, CutsTheTracebackFirstAndKeepsTheHint) {
  std::string traceback = "stack traceback:";
  for (int i = 0; i < 30; ++i) traceback += "\n\tmain.lua:" + std::to_string(i) + ": in function 'f'";
  std::vector<std::string> lines = texts(zoErrorScreenLines("main.lua:1: boom", traceback, 80, 12));
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[2], "main.lua:1: boom");
  EXPECT_EQ(lines[4], "stack traceback:");
  EXPECT_EQ(lines[10], "...");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(lines[11].rfind("The game stopped here.", 0), 0u);
  // Too few rows for the hint: as much of the error as fits.
  EXPECT_EQ(texts(zoErrorScreenLines("main.lua:1: boom", traceback, 80, 2)),
            (std::vector<std::string>{"Script error", ""}));
  // Degenerate sizes still make lines that fit.
  for (const std::string& line : texts(zoErrorScreenLines("a b c", traceback, 1, 1))) EXPECT_LE(line.size(), 1u);
}

// An error of megabytes shows what the log shows of it, its first
// kZOMaxLogLength bytes, however large the window: no more is wrapped.
TEST(ErrorScreen, HugeErrorIsCutAsTheLogCutsIt) {
  const std::string huge(10 << 20, 'x');
  const std::string traceback = "stack traceback:\n" + huge;
  std::vector<ZOErrorScreenLine> lines = zoErrorScreenLines(huge, traceback, 10000, 1 << 20);
  // Counting x's measures how much text survived, however it was wrapped: indents, "..." and
  // "stack traceback:" contain none.
  size_t message_shown = 0, traceback_shown = 0;
  for (const ZOErrorScreenLine& line : lines) {
    const size_t xs = static_cast<size_t>(std::count(line.text.begin(), line.text.end(), 'x'));
    if (line.kind == ZOErrorScreenLine::MESSAGE) message_shown += xs;
    if (line.kind == ZOErrorScreenLine::TRACEBACK) traceback_shown += xs;
  }
  EXPECT_EQ(message_shown, kZOMaxLogLength);
  EXPECT_EQ(traceback_shown, kZOMaxLogLength - 17) << "\"stack traceback:\\n\" is part of it";
  // There was room for over a million rows, so the short list comes from cutting the text, not
  // from the window.
  EXPECT_LT(lines.size(), 40u);
  // A window of the usual size gets a screenful: the start of the message,
  // "..." and the hint.
  lines = zoErrorScreenLines(huge, traceback, 64, 24);
  // At 64 columns the hint wraps onto rows 22 and 23. The message fills rows 2 to 20 and "..."
  // takes 21, so no row is left for the traceback.
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[2].text, std::string(64, 'x'));
  EXPECT_EQ(lines[21].text, "...");
  EXPECT_EQ(lines[21].kind, ZOErrorScreenLine::MESSAGE);
  EXPECT_EQ(lines[22].text.rfind("The game stopped here.", 0), 0u);
}

// A zero byte shows as the log writes it, and the rest of the line with it.
TEST(ErrorScreen, ZeroByteShowsEscaped) {
  using namespace std::string_literals;
  // The s suffix keeps what follows the zero byte; a plain literal converted to std::string would
  // end there.
  const std::vector<std::string> lines = texts(zoErrorScreenLines("main.lua:1: a\0b"s, "stack\0traceback:"s, 80, 40));
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[2], "main.lua:1: a\\0b");
  EXPECT_EQ(lines[4], "stack\\0traceback:");
}

// Width alone does not decide: 1920x1080 gets scale 4, yet twice that width at a height of 400
// gets 1.
TEST(ErrorScreen, ScaleGrowsWithTheWindow) {
  EXPECT_EQ(zoErrorScreenScale(320, 200), 1);
  EXPECT_EQ(zoErrorScreenScale(960, 640), 2);
  EXPECT_EQ(zoErrorScreenScale(1280, 720), 3);
  EXPECT_EQ(zoErrorScreenScale(1920, 1080), 4);
  EXPECT_EQ(zoErrorScreenScale(3840, 400), 1) << "the height limits it too";
}

}  // namespace
