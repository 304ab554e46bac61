#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/replay.h"

namespace {

std::vector<ZOReplayRecord> parse(const std::string& text) {
  std::vector<ZOReplayRecord> records;
  std::string error;
  EXPECT_TRUE(zoParseReplay(text, &records, &error)) << error;
  return records;
}

TEST(Replay, ReadsEveryKindAndWritesItBack) {
  struct Case {
    const char* line;
    const char* written;  // what the recorder writes for it
  };
  const Case cases[] = {
      {"3 key_down A", "3 key_down A"},
      {"3 key_up lctrl", "3 key_up lctrl"},
      {"3 key_down f3", "3 key_down f3"},
      {"12 key_down unknown", "12 key_down unknown"},
      {"1 key_down +", "1 key_down +"},
      {"2 mouse_down 1 640 160", "2 mouse_down 1 640 160"},
      {"2 mouse_up 8 -0.5 1e2", "2 mouse_up 8 -0.5 100"},
      {"\t 4   mouse_move  1.25 3\r", "4 mouse_move 1.25 3"},
      {"5 resize 800 600", "5 resize 800 600"},
      {"5 resize 0 0", "5 resize 0 0"},  // a minimised window
      {"7 close", "7 close"},
      {"2 step 0.016694307001307605", "2 step 0.016694307001307605"},
      {"2 step 0", "2 step 0"},
      {"1 time 0.1", "1 time 0.1"},
  };
  for (const Case& c : cases) {
    std::vector<ZOReplayRecord> records = parse(c.line);
    ASSERT_EQ(records.size(), 1u) << c.line;
    EXPECT_EQ(zoFormatReplayRecord(records[0]), c.written);
  }
  ZOReplayRecord key = parse("9 key_up esc")[0];
  EXPECT_EQ(key.frame, 9);
  EXPECT_EQ(key.kind, ZOReplayRecord::KEY_UP);
  EXPECT_EQ(key.code, GLFW_KEY_ESCAPE);
  ZOReplayRecord button = parse("2 mouse_down 3 10.5 -4")[0];
  EXPECT_EQ(button.code, GLFW_MOUSE_BUTTON_MIDDLE);
  EXPECT_EQ(button.x, 10.5f);
  EXPECT_EQ(button.y, -4.0f);
  // Steps and times keep every bit of the clock's reading.
  const double step = 0.1 + 0.2;
  ZOReplayRecord r;
  r.frame = 2;
  r.kind = ZOReplayRecord::STEP;
  r.seconds = step;
  EXPECT_EQ(parse(zoFormatReplayRecord(r))[0].seconds, step);
}

TEST(Replay, CommentsAndBlankLinesAreSkipped) {
  std::vector<ZOReplayRecord> records = parse("# a comment\n\n   \n#x 1 2\n2 key_down B\n# end");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].frame, 2);
}

TEST(Replay, RefusesWithTheLineAndWhatIsWrong) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"x mouse_move 1 2", "1: bad frame number"},
      {"0 key_down A", "1: bad frame number"},
      {"-1 key_down A", "1: bad frame number"},
      {"1000000001 key_down A", "1: bad frame number"},
      {"# fine\n3", "2: expected an event after the frame number"},
      {"1 jump", "1: unknown event 'jump'"},
      {"1 key_down", "1: expected a key name"},
      {"1 key_down nokey", "1: unknown key name 'nokey'"},
      {"1 key_down A B", "1: unexpected 'B'"},
      {"1 mouse_down 0 1 2", "1: expected BUTTON (1-8) X Y"},
      {"1 mouse_down 9 1 2", "1: expected BUTTON (1-8) X Y"},
      {"1 mouse_down 1 1", "1: expected BUTTON (1-8) X Y"},
      {"1 mouse_move 1 2abc", "1: expected X Y"},
      {"1 mouse_move nan 2", "1: expected X Y"},
      {"1 mouse_move 1 inf", "1: expected X Y"},
      {"1 mouse_move 1e39 0", "1: expected X Y"},
      {"1 mouse_move 1 2 3", "1: unexpected '3'"},
      {"1 resize 800", "1: expected WIDTH HEIGHT (0-16384 pixels)"},
      {"1 resize 800 16385", "1: expected WIDTH HEIGHT (0-16384 pixels)"},
      {"1 resize -1 5", "1: expected WIDTH HEIGHT (0-16384 pixels)"},
      {"1 close now", "1: unexpected 'now'"},
      {"2 step", "1: expected a number of seconds, 0 or more"},
      {"2 step -0.1", "1: expected a number of seconds, 0 or more"},
      {"2 time 1e400", "1: expected a number of seconds, 0 or more"},
      {"1 step 0.1", "1: frame 1 has no step: nothing runs before it"},
      {"2 step 0.1\n3 step 0.1\n2 step 0.2", "3: a second step for frame 2"},
  };
  for (const Case& c : cases) {
    std::vector<ZOReplayRecord> records;
    std::string error;
    EXPECT_FALSE(zoParseReplay(c.text, &records, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(Replay, GivesStepsAndTimesByFrame) {
  ZOReplayer replayer(parse("1 time 0.5\n1 time 0.75\n2 key_down A\n2 step 0.02\n3 time 0.9\n5 close\n"));
  EXPECT_EQ(replayer.last_frame(), 5);
  double s = -1;
  EXPECT_FALSE(replayer.step(1, &s));
  ASSERT_TRUE(replayer.step(2, &s));
  EXPECT_EQ(s, 0.02);
  ASSERT_TRUE(replayer.next_time(1, &s));
  EXPECT_EQ(s, 0.5);
  ASSERT_TRUE(replayer.next_time(1, &s));
  EXPECT_EQ(s, 0.75);
  EXPECT_FALSE(replayer.next_time(1, &s)) << "used up";
  EXPECT_FALSE(replayer.next_time(2, &s));
  ASSERT_TRUE(replayer.next_time(3, &s));
  EXPECT_EQ(s, 0.9);
  EXPECT_EQ(ZOReplayer({}).last_frame(), 0);
}

}  // namespace
