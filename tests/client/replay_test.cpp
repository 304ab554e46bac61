#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "client/replay.h"

namespace {

using namespace std::string_literals;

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
      // Numbers read as strtod reads them.
      {"2 step +0.5", "2 step 0.5"},
      {"2 step 0x10", "2 step 16"},
      {"2 step 1e-400", "2 step 0"},
      {"2 step 4.9e-324", "2 step 4.94065645841247e-324"},
      {"2 step 2.2250738585072011e-308", "2 step 2.225073858507201e-308"},
      {"2 mouse_move 3.4028234e38 -0.1", "2 mouse_move 3.4028235e+38 -0.1"},
      {"1 time 0.1", "1 time 0.1"},
      // The whole keyboard, repeats and typed text.
      {"3 key_down backspace", "3 key_down backspace"},
      {"3 key_repeat kp.", "3 key_repeat kp."},
      {"3 key_up f12", "3 key_up f12"},
      {"4 text \xc3\xa9\xe2\x82\xac", "4 text \xc3\xa9\xe2\x82\xac"},  // UTF-8 as it is
      {"4 text \\x41\\x20b\\\\", "4 text A\\x20b\\\\"},   // blanks and backslashes escaped
      {"4 text \\xe2\\x82\\xac", "4 text \xe2\x82\xac"},
      {"4 text \\x09\\x0a", "4 text \\x09\\x0a"},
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
    std::string text;
    std::string error;
  };
  const std::string long_name(100000, 'x');
  std::string accented = "x";  // two bytes a letter after the first
  for (int i = 0; i < 150; ++i) accented += "\xc3\xa9";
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
      {"2 step 0.1\n2 key_down A\n2 step 0.2", "3: a second step for frame 2"},
      // A run reads the text as it goes: a frame cannot come back.
      {"2 step 0.1\n3 step 0.1\n2 step 0.2", "3: frame 2 after frame 3: frames must not go back"},
      {"5 key_down A\n# fine\n5 key_up A\n4 key_down B", "4: frame 4 after frame 5: frames must not go back"},
      // A NUL byte ends no word early.
      {"3 key_down A\0"s, "1: unknown key name 'A\\x00'"},
      {"3 key_down \0A"s, "1: unknown key name '\\x00A'"},
      {"1 mouse_move 1\0x 2"s, "1: expected X Y"},
      {"2 step 0.5\0"s, "1: expected a number of seconds, 0 or more"},
      {"1 jump\x01\x7f", "1: unknown event 'jump\\x01\\x7f'"},
      // The pieces of a line that errors repeat are cut.
      {"1 key_down " + long_name, "1: unknown key name '" + std::string(200, 'x') + "...'"},
      {long_name + "x 1 key_down A", "1: bad frame number"},
      {"1 " + long_name, "1: unknown event '" + std::string(200, 'x') + "...'"},
      {"1 close " + long_name, "1: unexpected '" + std::string(200, 'x') + "...'"},
      {"1 key_down " + accented, "1: unknown key name '" + accented.substr(0, 199) + "...'"},
      // Typed text: what a keyboard can type, in one word, and not too much.
      {"1 key_repeat", "1: expected a key name"},
      {"1 text", "1: expected the text typed"},
      {"1 text a b", "1: unexpected 'b'"},
      {"1 text a\\q", "1: bad escape in text '\\q': use \\\\ or \\xNN"},
      {"1 text \\x4", "1: bad escape in text '\\x4': use \\\\ or \\xNN"},
      {"1 text \\xg0", "1: bad escape in text '\\xg0': use \\\\ or \\xNN"},
      {"1 text ab\\xff", "1: text is not UTF-8 at byte 3"},
      {"1 text \xc3", "1: text is not UTF-8 at byte 1"},
      {"1 text \xed\xa0\x80", "1: text is not UTF-8 at byte 1"},  // a surrogate
      {"1 text a\\x00", "1: a zero byte in text"},
      {"1 text " + std::string(4097, 'a'), "1: text longer than 4096 bytes"},
      {"1 text " + std::string(1 << 20, 'a'), "1: line longer than 1048576 bytes"},
      {"# fine\n1 text " + std::string(3 << 20, 'a') + "\n2 text b", "2: line longer than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    std::vector<ZOReplayRecord> records;
    std::string error;
    EXPECT_FALSE(zoParseReplay(c.text, &records, &error)) << c.text.substr(0, 100);
    EXPECT_EQ(error, c.error) << c.text.substr(0, 100);
  }
}

TEST(Replay, GivesStepsAndTimesByFrame) {
  std::istringstream text("1 time 0.5\n1 time 0.75\n2 key_down A\n2 step 0.02\n3 time 0.9\n5 close\n");
  ZOReplayer replayer(text);
  double s = -1;
  ASSERT_TRUE(replayer.next_time(1, &s));
  EXPECT_EQ(s, 0.5);
  ASSERT_TRUE(replayer.next_time(1, &s));
  EXPECT_EQ(s, 0.75);
  EXPECT_FALSE(replayer.next_time(1, &s)) << "used up";
  EXPECT_FALSE(replayer.step(1, &s));
  ASSERT_TRUE(replayer.step(2, &s));
  EXPECT_EQ(s, 0.02);
  EXPECT_FALSE(replayer.next_time(2, &s));
  ASSERT_TRUE(replayer.next_time(3, &s));
  EXPECT_EQ(s, 0.9);
  EXPECT_TRUE(replayer.names_frame_after(4));
  ZOReplayRecord e;
  ASSERT_TRUE(replayer.next_event(5, &e));
  EXPECT_EQ(e.kind, ZOReplayRecord::CLOSE);
  EXPECT_FALSE(replayer.names_frame_after(5));
  EXPECT_EQ(replayer.error(), "");
  std::istringstream empty("# nothing\n");
  EXPECT_FALSE(ZOReplayer(empty).names_frame_after(1));
}

// The events of `frame` as the lines that would write them.
std::string events_of(ZOReplayer* replayer, int frame) {
  std::string lines;
  ZOReplayRecord e;
  while (replayer->next_event(frame, &e)) lines += zoFormatReplayRecord(e) + "\n";
  return lines;
}

TEST(Replay, ReadsTheTextOnlyAsFarAsTheRunGoes) {
  // A big frame between a small one and a bad line.
  std::string text = "1 key_down A\n";
  for (int i = 0; i < 100000; ++i) text += "2 mouse_move " + std::to_string(i) + " 7\n";
  text += "# a comment\n3 jump\n";
  std::istringstream in(text);
  ZOReplayer replayer(in);
  EXPECT_EQ(events_of(&replayer, 1), "1 key_down A\n");
  // The first frame did not need the rest of the text.
  EXPECT_LT(static_cast<size_t>(in.tellg()), text.size() / 4);
  EXPECT_EQ(replayer.error(), "");
  // A frame is handed out as it is read, not held.
  ZOReplayRecord e;
  for (int i = 0; i < 100000; ++i) {
    ASSERT_TRUE(replayer.next_event(2, &e)) << i;
    ASSERT_EQ(e.x, static_cast<float>(i));
    ASSERT_EQ(replayer.held_bytes(), 0u) << i;
  }
  EXPECT_EQ(replayer.error(), "");
  // The bad line shows once the run reaches it.
  EXPECT_FALSE(replayer.next_event(2, &e));
  EXPECT_EQ(replayer.error(), "100003: unknown event 'jump'");
  EXPECT_FALSE(replayer.names_frame_after(2));
  EXPECT_FALSE(replayer.next_event(3, &e));
}

TEST(Replay, EventsReadAheadAreHeldCompactlyAndInOrder) {
  // Asked for frame 2's step before its events (as --input does), the
  // replayer reads past them and holds them until they are delivered.
  std::string text = "1 key_down lctrl\n2 key_down A\n2 text \xc3\xa9t\xc3\xa9\n2 resize 800 600\n";
  for (int i = 0; i < 10000; ++i) text += "2 mouse_move 1 2\n";
  text += "2 mouse_down 3 -4.5 1e3\n2 time 0.25\n2 close\n2 step 0.5\n2 time 0.75\n3 key_up A\n";
  std::istringstream in(text);
  ZOReplayer replayer(in);
  double s;
  EXPECT_FALSE(replayer.step(1, &s));
  ASSERT_TRUE(replayer.step(2, &s));
  EXPECT_EQ(s, 0.5);
  // A few bytes an event: a little over half the text they come from.
  EXPECT_GT(replayer.held_bytes(), 10000u);
  EXPECT_LT(replayer.held_bytes(), text.size() * 6 / 10);
  ASSERT_TRUE(replayer.next_time(2, &s));
  EXPECT_EQ(s, 0.25);
  std::string moves;
  for (int i = 0; i < 10000; ++i) moves += "2 mouse_move 1 2\n";
  EXPECT_EQ(events_of(&replayer, 2), "2 key_down A\n2 text \xc3\xa9t\xc3\xa9\n2 resize 800 600\n" + moves + "2 mouse_down 3 -4.5 1000\n2 close\n");
  EXPECT_EQ(replayer.held_bytes(), sizeof(double)) << "the second time";
  ASSERT_TRUE(replayer.next_time(2, &s));
  EXPECT_EQ(s, 0.75);
  EXPECT_EQ(replayer.held_bytes(), 0u);
  // A time read in the middle of a frame's delivery (a handler calls
  // zo.Time()) holds the events before it, which are still delivered first.
  std::istringstream mid("4 key_down B\n4 key_down C\n4 time 0.5\n4 key_down D\n");
  ZOReplayer middle(mid);
  ZOReplayRecord e;
  ASSERT_TRUE(middle.next_event(4, &e));
  ASSERT_TRUE(middle.next_time(4, &s));
  EXPECT_EQ(s, 0.5);
  EXPECT_EQ(events_of(&middle, 4), "4 key_down C\n4 key_down D\n");
  // What a run leaves behind is dropped when it moves on.
  EXPECT_TRUE(replayer.names_frame_after(2));
  EXPECT_EQ(events_of(&replayer, 3), "3 key_up A\n");
  EXPECT_FALSE(replayer.next_time(2, &s)) << "frame 2 has passed";
  EXPECT_FALSE(replayer.names_frame_after(3));
  EXPECT_EQ(replayer.error(), "");
}

}  // namespace
