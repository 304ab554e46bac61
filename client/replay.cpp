/*
 * Reads, writes and plays back the line-based text of a recorded run. ZOReplayReader cuts a stream
 * into lines and turns each into a ZOReplayRecord, and zoFormatReplayRecord() writes the same text
 * from a record. ZOReplayer pulls records as the run asks for them: it hands events to the client
 * and keeps the current frame's step and times aside until they are wanted. ZOInputFile adds the
 * file and reports a bad line once, and ZOSimulatedDriver calls it from the frame loop and from
 * the hook of zo.Time(). Frame numbers must not fall, in the file or between calls that ask for
 * events, steps or times.
 */
#include "client/replay.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "client/capture.h"
#include "client/client.h"
#include "client/window.h"
#include "host/library.h"
#include "image/utf8.h"
#include "input/key.h"

namespace {

struct KindName {
  ZOReplayRecord::Kind kind;
  std::string_view name;
};
// The words of the file, one table for reading and writing.
const KindName kind_names[] = {
    {ZOReplayRecord::KEY_DOWN, "key_down"},     {ZOReplayRecord::KEY_UP, "key_up"},
    {ZOReplayRecord::KEY_REPEAT, "key_repeat"}, {ZOReplayRecord::TEXT, "text"},
    {ZOReplayRecord::MOUSE_DOWN, "mouse_down"}, {ZOReplayRecord::MOUSE_UP, "mouse_up"},
    {ZOReplayRecord::MOUSE_MOVE, "mouse_move"}, {ZOReplayRecord::RESIZE, "resize"},
    {ZOReplayRecord::CLOSE, "close"},           {ZOReplayRecord::STEP, "step"},
    {ZOReplayRecord::TIME, "time"},
};

// Far enough below the largest int that adding 1 to a frame number cannot overflow.
const int kMaxFrame = 1000000000;
// Has to fit 16 bits, as ZOReplayer::hold() keeps each side of a window in a uint16_t.
const int kMaxWindowSide = 16384;
// The longest piece of a line an error message repeats.
const size_t kMaxEchoed = 200;
// Bytes read from the stream at once, and also the capacity above which the buffer for long lines
// is given back.
const size_t kBlockSize = 64 * 1024;

// A carriage return counts as blank, so the last word of a line that ends in CR LF does not carry
// it.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The first words of a line: the longest record has five, and a sixth is
// only named as unexpected. Only the first `count` are set, as a file can
// have millions of lines.
struct Words {
  // The pointers lead into the line that was split, so the words are valid just as long as that
  // line's bytes are.
  struct {
    const char* start;
    size_t length;
  } word[6];
  size_t count = 0;
  size_t size() const { return count; }
  // A word past the end reads as empty, which the number parsers refuse, so callers may ask for a
  // word before they check the count.
  std::string_view operator[](size_t i) const {
    return i < count ? std::string_view(word[i].start, word[i].length) : std::string_view();
  }
};

Words split(std::string_view line) {
  Words words;
  size_t i = 0;
  while (i < line.size() && words.count < 6) {
    while (i < line.size() && is_blank(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    // Blanks at the end of a line leave start equal to i, and no empty word is added.
    if (i > start) words.word[words.count++] = {line.data() + start, i - start};
  }
  return words;
}

// A piece of a line for an error message, quoted: control bytes (NUL
// included) are written as \xNN, and a long piece is cut, with "...".
std::string echo(std::string_view piece) {
  // n counts bytes of the piece, before escaping. If byte 200 is the third byte of a three-byte
  // character, the loop below steps n back to 199 and then 198, its lead byte, and the whole
  // character is left out.
  size_t n = std::min(piece.size(), kMaxEchoed);
  // A cut does not split a UTF-8 sequence.
  for (int back = 0; n < piece.size() && back < 3 && n > 0 && (piece[n] & 0xC0) == 0x80; ++back) --n;
  std::string out = "'";
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = piece[i];
    // Bytes from 0x80 up pass unchanged, so UTF-8 in a message stays readable.
    if (c < 0x20 || c == 0x7f) {
      char hex[5];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (n < piece.size()) out += "...";
  return out + "'";
}

// A whole word of decimal digits in [min, max].
bool parse_int(std::string_view word, int min, int max, int* out) {
  // Ten digits cannot overflow a long long, so the range can be tested after the loop. A sign is
  // refused as a non-digit.
  if (word.empty() || word.size() > 10) return false;
  long long v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < min || v > max) return false;
  *out = static_cast<int>(v);
  return true;
}

// A whole word that strtod reads as a finite number; a NUL byte inside it
// would end strtod's reading early, so the word is refused.
bool parse_number(std::string_view word, double* out) {
  if (word.empty()) return false;
  [[maybe_unused]] const char* end = word.data() + word.size();
  double v;
  // from_chars reads the plain decimal numbers of a recording, rounded as
  // strtod rounds them, without a copy; strtod reads the rest (a leading
  // "+", hexadecimal) and refuses what neither reads.
  // (The browser's C++ library has no from_chars for floating point:
  // there strtod reads every number.)
#ifdef __EMSCRIPTEN__
  const bool fast_read = false;
#else
  // The whole word must be used up: for "1.5x" reading ends at the x, and the word goes on to
  // strtod, which refuses it for the same reason.
  std::from_chars_result fast = std::from_chars(word.data(), end, v);
  const bool fast_read = fast.ec == std::errc() && fast.ptr == end;
#endif
  if (!fast_read) {
    // strtod needs a NUL at the end; most words fit on the stack.
    char buffer[64];
    std::string long_word;
    const char* text = buffer;
    // Strictly smaller, to leave a byte for the NUL: words of up to 63 bytes use the buffer.
    if (word.size() < sizeof buffer) {
      memcpy(buffer, word.data(), word.size());
      buffer[word.size()] = '\0';
    } else {
      long_word = word;
      text = long_word.c_str();
    }
    char* text_end;
    errno = 0;
    v = strtod(text, &text_end);
    if (text_end != text + word.size()) return false;
  }
  // Refuses the words "inf" and "nan" as well as numbers too large for a double: strtod returns
  // infinity for 1e400.
  if (!std::isfinite(v)) return false;
  *out = v;
  return true;
}

// The range is tested while the value is still a double, since converting one beyond FLT_MAX, such
// as 1e39, to float is undefined.
bool parse_float(std::string_view word, float* out) {
  double v;
  if (!parse_number(word, &v) || std::fabs(v) > FLT_MAX) return false;
  *out = static_cast<float>(v);
  return true;
}

// The GLFW key for a key name of the file; -1 for none. A NUL byte would
// end the name early for the look-up, so a name with one is no name.
int key_code(std::string_view name) {
  // The length is tested first, so an overlong word is refused without being copied.
  if (name.size() > 16 || name.find('\0') != std::string_view::npos) return -1;
  return zoGlfwKeyFromName(std::string(name).c_str());
}

// Uses the same Num Lock setting as the table in zoGlfwKeyFromName(), so a name written here reads
// back as the first physical key that converts to the same engine key.
std::string key_name(int glfw_key) { return zoKeyName(zoConvertKey(glfw_key, kZOModNumLock)); }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text of a text line's word: escapes decoded, then checked to be what
// a keyboard can type. Returns an empty string or what is wrong.
std::string parse_text(std::string_view word, std::string* out) {
  // On failure *out may hold the part decoded so far.
  out->clear();
  for (size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c == '\\') {
      // Stepping over the first backslash is enough: c already is a backslash and is appended
      // below.
      if (i + 1 < word.size() && word[i + 1] == '\\') {
        ++i;
      } else if (i + 3 < word.size() && word[i + 1] == 'x' && hex_digit(word[i + 2]) >= 0 &&
                 hex_digit(word[i + 3]) >= 0) {
        // For \x20 this is 2 * 16 + 0 = 32, a space. i then stops on the second digit, and the
        // loop's own step passes it.
        c = static_cast<char>(hex_digit(word[i + 2]) * 16 + hex_digit(word[i + 3]));
        i += 3;
      } else {
        return "bad escape in text " + echo(word.substr(i, 4)) + ": use \\\\ or \\xNN";
      }
    }
    // The limit counts decoded bytes, so an escape of four characters uses up one. Testing before
    // the append lets a text of exactly the limit through.
    if (out->size() == kMaxReplayText) return "text longer than " + std::to_string(kMaxReplayText) + " bytes";
    *out += c;
  }
  // Checked after decoding, because a character may be spelled as several \xNN escapes. A valid
  // one-byte character ends at 0x7f, so a length of 1 with a larger value marks a malformed byte;
  // its position is counted from 1 in the decoded text.
  for (size_t i = 0; i < out->size();) {
    uint32_t code_point;
    int length = zoUtf8Next(out->data() + i, out->size() - i, &code_point);
    if (code_point == 0) return "a zero byte in text";
    if (length == 1 && code_point >= 0x80) return "text is not UTF-8 at byte " + std::to_string(i + 1);
    i += length;
  }
  return "";
}

std::string format_text(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    // A backslash is doubled so that parse_text() does not take it for the start of an escape.
    if (c == '\\') {
      out += "\\\\";
    } else if (c <= 0x20 || c == 0x7f) {
      char hex[5];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Shortest text that reads back as the same double (or float).
std::string number_text(double v, bool single) {
  char text[40];
  // Tries more digits until the text reads back equal. 0.1 is done at 15 digits, while the double
  // 0.1 + 0.2 needs 17 and becomes 0.30000000000000004. 17 digits are enough for any finite
  // double, so the last try succeeds.
  for (int digits = single ? 6 : 15; digits <= 17; ++digits) {
    snprintf(text, sizeof text, "%.*g", digits, v);
    double back = strtod(text, nullptr);
    if (single ? static_cast<float>(back) == static_cast<float>(v) : back == v) break;
  }
  return text;
}

// Parses the words of one line after the frame number into *r; returns an
// empty string or what is wrong.
std::string parse_record(const Words& words, ZOReplayRecord* r) {
  // r->frame must be set already, as the rule for steps looks at it.
  std::string_view kind = words[1];
  const KindName* found = nullptr;
  for (const KindName& k : kind_names)
    if (kind == k.name) found = &k;
  // The empty view stands for a missing word here; the count tells a line with just a frame number
  // from one with an unknown event.
  if (!found) return words.size() > 1 ? "unknown event " + echo(kind) : "expected an event after the frame number";
  r->kind = found->kind;
  // Counts the frame number and the event name as well as the values after them.
  size_t expected = 2;
  switch (r->kind) {
    case ZOReplayRecord::KEY_DOWN:
    case ZOReplayRecord::KEY_UP:
    case ZOReplayRecord::KEY_REPEAT:
      expected = 3;
      if (words.size() < 3) return "expected a key name";
      r->code = key_code(words[2]);
      if (r->code < 0) return "unknown key name " + echo(words[2]);
      break;
    case ZOReplayRecord::TEXT: {
      expected = 3;
      if (words.size() < 3) return "expected the text typed";
      std::string problem = parse_text(words[2], &r->text);
      if (!problem.empty()) return problem;
      break;
    }
    case ZOReplayRecord::MOUSE_DOWN:
    case ZOReplayRecord::MOUSE_UP: {
      expected = 5;
      int button;
      if (words.size() < 5 || !parse_int(words[2], 1, 8, &button) || !parse_float(words[3], &r->x) ||
          !parse_float(words[4], &r->y))
        return "expected BUTTON (1-8) X Y";
      // The file numbers buttons from 1 and GLFW from 0; zoFormatReplayRecord() adds the 1 back.
      r->code = button - 1;
      break;
    }
    case ZOReplayRecord::MOUSE_MOVE:
      expected = 4;
      if (words.size() < 4 || !parse_float(words[2], &r->x) || !parse_float(words[3], &r->y))
        return "expected X Y";
      break;
    case ZOReplayRecord::RESIZE:
      expected = 4;
      if (words.size() < 4 || !parse_int(words[2], 0, kMaxWindowSide, &r->width) ||
          !parse_int(words[3], 0, kMaxWindowSide, &r->height))
        return "expected WIDTH HEIGHT (0-" + std::to_string(kMaxWindowSide) + " pixels)";
      break;
    case ZOReplayRecord::CLOSE:
      break;
    case ZOReplayRecord::STEP:
    case ZOReplayRecord::TIME:
      expected = 3;
      // parse_number() has refused NaN by now, so the comparison with 0 settles the range.
      if (words.size() < 3 || !parse_number(words[2], &r->seconds) || r->seconds < 0)
        return "expected a number of seconds, 0 or more";
      // A step is filed under the frame drawn after it, so the first one in a recording belongs to
      // frame 2.
      if (r->kind == ZOReplayRecord::STEP && r->frame == 1) return "frame 1 has no step: nothing runs before it";
      break;
  }
  // Words keeps six, so even after a mouse button's five words the first one too many can be
  // named.
  if (words.size() > expected) return "unexpected " + echo(words[expected]);
  return "";
}

}  // namespace

// Makes sure there are unread bytes in the block; false at the end of the stream or when reading
// fails. A refill overwrites the block, so views into the old bytes end with it.
bool ZOReplayReader::fill() {
  if (pos_ < end_) return true;
  if (block_.empty()) block_.resize(kBlockSize);
  // The last read usually comes up short and sets the stream's fail state; gcount() still gives
  // the bytes that arrived.
  in_.read(block_.data(), static_cast<std::streamsize>(block_.size()));
  pos_ = 0;
  end_ = static_cast<size_t>(in_.gcount());
  return end_ > 0;
}

// Finds the next line that is neither blank nor a comment. The view leads into the block when the
// whole line lies there, otherwise into long_line_, and holds until the next call.
bool ZOReplayReader::next_line(std::string_view* line) {
  while (fill()) {
    // Comments and blank lines are counted too, so an error names the line an editor shows.
    ++number_;
    // The first word decides whether the line is kept: a comment or a blank
    // line is passed over however long it is.
    bool seen_word = false, comment = false, ended = false;
    // A very long line is not kept for the rest of the run.
    if (long_line_.capacity() > kBlockSize) std::string().swap(long_line_);
    long_line_.clear();
    too_long_ = false;
    while (!ended && fill()) {
      const char* start = block_.data() + pos_;
      size_t n = end_ - pos_;
      const char* newline = static_cast<const char*>(memchr(start, '\n', n));
      size_t length = newline ? static_cast<size_t>(newline - start) : n;
      // seen_word carries over from block to block, so the first word is found even after blanks
      // that fill a block.
      for (size_t i = 0; !seen_word && i < length; ++i)
        if (!is_blank(start[i])) seen_word = true, comment = start[i] == '#';
      pos_ += length + (newline ? 1 : 0);
      ended = newline != nullptr;
      // Pieces that are all blank are dropped as well, which keeps long_line_ empty until the
      // line's first word.
      if (comment || !seen_word) continue;
      if (ended && long_line_.empty()) {  // the whole line is in the block
        *line = std::string_view(start, length);
        return true;
      }
      // The rest of an overlong line is passed over, not kept.
      const size_t room = kMaxReplayLine - std::min(kMaxReplayLine, long_line_.size());
      // Once long_line_ is at the limit, room is 0 and any further byte marks the line as too
      // long.
      if (length > room) too_long_ = true;
      long_line_.append(start, std::min(length, room));
    }
    // Reached by a line that spans blocks and by a last line with no newline.
    if (seen_word && !comment) {
      *line = long_line_;
      return true;
    }
  }
  return false;
}

// False means the end of the input or an error; error() tells which. An error is final: later
// calls return false without reading on. *out changes only on success.
bool ZOReplayReader::read(ZOReplayRecord* out) {
  if (!error_.empty()) return false;
  std::string_view line;
  if (!next_line(&line)) return false;
  Words words = split(line);
  ZOReplayRecord r;
  std::string problem;
  // Tested before parsing, as the kept text is cut and would give a misleading message.
  if (too_long_)
    problem = "line longer than " + std::to_string(kMaxReplayLine) + " bytes";
  else if (!parse_int(words[0], 1, kMaxFrame, &r.frame))
    problem = "bad frame number";
  else
    problem = parse_record(words, &r);
  if (problem.empty() && r.frame < last_frame_)
    problem = "frame " + std::to_string(r.frame) + " after frame " + std::to_string(last_frame_) +
              ": frames must not go back";
  // Frames cannot go back, so comparing with the last step alone finds every duplicate.
  if (problem.empty() && r.kind == ZOReplayRecord::STEP && r.frame == last_step_)
    problem = "a second step for frame " + std::to_string(r.frame);
  if (!problem.empty()) {
    // Starts with the line number; ZOInputFile::check() puts the file's name in front.
    error_ = std::to_string(number_) + ": " + problem;
    return false;
  }
  last_frame_ = r.frame;
  if (r.kind == ZOReplayRecord::STEP) last_step_ = r.frame;
  *out = r;
  return true;
}

// On an error *out keeps the records read before the bad line.
bool zoParseReplay(const std::string& text, std::vector<ZOReplayRecord>* out, std::string* error) {
  out->clear();
  std::istringstream in(text);
  ZOReplayReader reader(in);
  ZOReplayRecord r;
  while (reader.read(&r)) out->push_back(r);
  *error = reader.error();
  return error->empty();
}

// The reverse of ZOReplayReader::read(), without a newline. Button code 0 pressed at 3.5, 40 in
// frame 12 gives "12 mouse_down 1 3.5 40".
std::string zoFormatReplayRecord(const ZOReplayRecord& r) {
  std::string line = std::to_string(r.frame) + " ";
  for (const KindName& k : kind_names)
    if (k.kind == r.kind) line += k.name;
  switch (r.kind) {
    case ZOReplayRecord::KEY_DOWN:
    case ZOReplayRecord::KEY_UP:
    case ZOReplayRecord::KEY_REPEAT:
      return line + " " + key_name(r.code);
    case ZOReplayRecord::TEXT:
      return line + " " + format_text(r.text);
    case ZOReplayRecord::MOUSE_DOWN:
    case ZOReplayRecord::MOUSE_UP:
      return line + " " + std::to_string(r.code + 1) + " " + number_text(r.x, true) + " " + number_text(r.y, true);
    case ZOReplayRecord::MOUSE_MOVE:
      return line + " " + number_text(r.x, true) + " " + number_text(r.y, true);
    case ZOReplayRecord::RESIZE:
      return line + " " + std::to_string(r.width) + " " + std::to_string(r.height);
    case ZOReplayRecord::CLOSE:
      return line;
    case ZOReplayRecord::STEP:
    case ZOReplayRecord::TIME:
      return line + " " + number_text(r.seconds, false);
  }
  return line;
}

// Held events: the kind's byte, then only what that kind has.
namespace {
// The bytes keep the machine's own order, which is enough for a queue that stays in memory.
template <typename T>
void put(std::deque<char>* bytes, T value) {
  const char* start = reinterpret_cast<const char*>(&value);
  bytes->insert(bytes->end(), start, start + sizeof value);
}
// The queue must hold at least sizeof(T) bytes, and T must be the type put() stored there. The
// bytes go through an array because a deque's storage is not contiguous.
template <typename T>
T get(std::deque<char>* bytes) {
  char raw[sizeof(T)];
  std::copy_n(bytes->begin(), sizeof raw, raw);
  bytes->erase(bytes->begin(), bytes->begin() + sizeof raw);
  T value;
  memcpy(&value, raw, sizeof value);
  return value;
}
}  // namespace

// Keeps an event that was read while looking for a step, a time or a later frame. The frame is not
// stored: held events belong to current_. The fields and their types must match unhold() exactly,
// or every event after a mismatch is misread.
void ZOReplayer::hold(const ZOReplayRecord& e) {
  put<uint8_t>(&held_, static_cast<uint8_t>(e.kind));
  switch (e.kind) {
    case ZOReplayRecord::KEY_DOWN:
    case ZOReplayRecord::KEY_UP:
    case ZOReplayRecord::KEY_REPEAT:
      put<int16_t>(&held_, static_cast<int16_t>(e.code));
      break;
    case ZOReplayRecord::TEXT:
      // Needs kMaxReplayText to be no more than 65535.
      put<uint16_t>(&held_, static_cast<uint16_t>(e.text.size()));
      held_.insert(held_.end(), e.text.begin(), e.text.end());
      break;
    case ZOReplayRecord::MOUSE_DOWN:
    case ZOReplayRecord::MOUSE_UP:
      put<uint8_t>(&held_, static_cast<uint8_t>(e.code));
      [[fallthrough]];
    case ZOReplayRecord::MOUSE_MOVE:
      put(&held_, e.x);
      put(&held_, e.y);
      break;
    case ZOReplayRecord::RESIZE:
      put<uint16_t>(&held_, static_cast<uint16_t>(e.width));
      put<uint16_t>(&held_, static_cast<uint16_t>(e.height));
      break;
    case ZOReplayRecord::CLOSE:
    // take() puts steps and times elsewhere, so they do not get here from read_ahead().
    case ZOReplayRecord::STEP:
    case ZOReplayRecord::TIME:
      break;
  }
}

bool ZOReplayer::unhold(ZOReplayRecord* e) {
  if (held_.empty()) return false;
  *e = ZOReplayRecord();
  e->frame = current_;
  e->kind = static_cast<ZOReplayRecord::Kind>(get<uint8_t>(&held_));
  switch (e->kind) {
    case ZOReplayRecord::KEY_DOWN:
    case ZOReplayRecord::KEY_UP:
    case ZOReplayRecord::KEY_REPEAT:
      e->code = get<int16_t>(&held_);
      break;
    case ZOReplayRecord::TEXT: {
      const size_t size = get<uint16_t>(&held_);
      e->text.assign(held_.begin(), held_.begin() + size);
      held_.erase(held_.begin(), held_.begin() + size);
      break;
    }
    case ZOReplayRecord::MOUSE_DOWN:
    case ZOReplayRecord::MOUSE_UP:
      e->code = get<uint8_t>(&held_);
      [[fallthrough]];
    case ZOReplayRecord::MOUSE_MOVE:
      e->x = get<float>(&held_);
      e->y = get<float>(&held_);
      break;
    case ZOReplayRecord::RESIZE:
      e->width = get<uint16_t>(&held_);
      e->height = get<uint16_t>(&held_);
      break;
    case ZOReplayRecord::CLOSE:
    case ZOReplayRecord::STEP:
    case ZOReplayRecord::TIME:
      break;
  }
  return true;
}

// Moves on to a frame and drops what is left of the one before; false for a frame already passed.
// next_ is kept, since it may belong to the new frame.
bool ZOReplayer::reach(int frame) {
  if (frame < current_) return false;
  if (frame == current_) return true;
  held_.clear();
  times_.clear();
  has_step_ = false;
  current_ = frame;
  return true;
}

// Returns the next event of the current frame and files steps and times on the way. With current_
// at 5 and the lines "5 step 0.02", "5 key_down a" and "6 close", the first call stores 0.02 and
// returns the key; the second reads the close, keeps it in next_ and returns false.
bool ZOReplayer::take(ZOReplayRecord* out) {
  for (;;) {
    if (!has_next_) {
      if (ended_ || !reader_.read(&next_)) {
        ended_ = true;
        return false;
      }
      has_next_ = true;
      last_named_ = std::max(last_named_, next_.frame);
    }
    // has_next_ stays set, so the record is there when its frame comes.
    if (next_.frame > current_) return false;
    has_next_ = false;
    if (next_.frame < current_) continue;  // of a frame the run has passed
    if (next_.kind == ZOReplayRecord::STEP) {
      has_step_ = true;
      step_ = next_.seconds;
    } else if (next_.kind == ZOReplayRecord::TIME) {
      times_.push_back(next_.seconds);
    } else {
      *out = next_;
      return true;
    }
  }
}

// Reads on to one more event and holds it. False when the frame has no more, though a step or
// times may have been filed on the way, so callers look again after their loop.
bool ZOReplayer::read_ahead() {
  ZOReplayRecord e;
  if (!take(&e)) return false;
  hold(e);
  return true;
}

bool ZOReplayer::next_event(int frame, ZOReplayRecord* out) {
  if (!reach(frame)) return false;
  // Held events were read earlier, so they go first to keep the file's order.
  return unhold(out) || take(out);
}

void ZOReplayer::deliver(int frame) {
  ZOReplayRecord e;
  while (next_event(frame, &e)) {
    switch (e.kind) {
      case ZOReplayRecord::KEY_DOWN:
      case ZOReplayRecord::KEY_UP:
      case ZOReplayRecord::KEY_REPEAT: {
        bool up = e.kind == ZOReplayRecord::KEY_UP;
        // The file has no modifiers, so Ctrl is followed here from frame to frame. This comes
        // before mods is built: the press of a Ctrl key already carries the modifier.
        if (e.code == GLFW_KEY_LEFT_CONTROL) left_ctrl_ = !up;
        if (e.code == GLFW_KEY_RIGHT_CONTROL) right_ctrl_ = !up;
        // Num Lock on: a keypad digit of the file is that digit (its keys
        // without Num Lock are written under the names they take then).
        int mods = kZOModNumLock | (left_ctrl_ || right_ctrl_ ? GLFW_MOD_CONTROL : 0);
        int action = up ? GLFW_RELEASE : e.kind == ZOReplayRecord::KEY_DOWN ? GLFW_PRESS : GLFW_REPEAT;
        zoClientKey(e.code, action, mods);
        break;
      }
      case ZOReplayRecord::TEXT:
        zoClientText(e.text);
        break;
      case ZOReplayRecord::MOUSE_DOWN:
      case ZOReplayRecord::MOUSE_UP:
        zoClientMouseButton(e.code, e.kind == ZOReplayRecord::MOUSE_DOWN ? GLFW_PRESS : GLFW_RELEASE, e.x, e.y);
        break;
      case ZOReplayRecord::MOUSE_MOVE:
        zoClientMouseMove(e.x, e.y);
        break;
      case ZOReplayRecord::RESIZE:
        zoClientResize(e.width, e.height);
        break;
      case ZOReplayRecord::CLOSE:
        // A closed window ends the loop before the next frame is drawn; the
        // simulation step of this frame still runs, as it does in a window.
        zo_quit = true;
        break;
      case ZOReplayRecord::STEP:
      case ZOReplayRecord::TIME:
        break;
    }
  }
}

// Does not use the step up: asking again for the same frame gives the same value.
bool ZOReplayer::step(int frame, double* seconds) {
  if (!reach(frame)) return false;
  while (!has_step_ && read_ahead()) {
  }
  if (!has_step_) return false;
  *seconds = step_;
  return true;
}

// Each call uses up one value, in the file's order; false once the frame has none left.
bool ZOReplayer::next_time(int frame, double* seconds) {
  if (!reach(frame)) return false;
  while (times_.empty() && read_ahead()) {
  }
  if (times_.empty()) return false;
  *seconds = times_.front();
  times_.pop_front();
  return true;
}

// Accepts a frame already passed, because a replay delivers events one frame ahead. After frame 7,
// with frame 8 delivered, any record of frame 8 has raised last_named_ to 8 and the answer is
// true; if the file stops at 7, it is false.
bool ZOReplayer::names_frame_after(int frame) {
  if (frame > current_ && !reach(frame)) return false;
  while (last_named_ <= frame && read_ahead()) {
  }
  return last_named_ > frame;
}

// replayer_ reads from file_, which must be constructed first. Binary mode leaves the bytes as
// they are on every platform.
ZOInputFile::ZOInputFile(const std::string& path, const std::string& name, ErrorHandler on_error)
    : name_(name), on_error_(std::move(on_error)), file_(path, std::ios::binary), replayer_(file_) {}

void ZOInputFile::deliver(int frame) {
  replayer_.deliver(frame);
  check();
}

bool ZOInputFile::step(int frame, double* seconds) { return check(replayer_.step(frame, seconds)); }

bool ZOInputFile::next_time(int frame, double* seconds) { return check(replayer_.next_time(frame, seconds)); }

bool ZOInputFile::names_frame_after(int frame) { return check(replayer_.names_frame_after(frame)); }

// Passes the result through and reports an error at the first call that meets it, so a bad line
// shows up when the run gets there. reported_ is set before the handler runs, so a handler that
// calls back in is not called twice.
bool ZOInputFile::check(bool result) {
  if (!replayer_.error().empty() && !reported_) {
    reported_ = true;
    on_error_(name_ + ":" + replayer_.error());
  }
  return result;
}

namespace {
// The run whose input answers zo.Time(); one at a time.
ZOSimulatedDriver* time_driver = nullptr;
}  // namespace

ZOSimulatedDriver::~ZOSimulatedDriver() {
  // Just the driver that installed the hook takes it away.
  if (time_driver == this) {
    time_driver = nullptr;
    zo_time_hook = nullptr;
  }
}

namespace {
bool parse_count(const std::string& text, int* out) {
  char* end;
  long v = strtol(text.c_str(), &end, 10);
  // Empty text needs its own test: strtol returns 0 for it with end at the NUL, which would pass
  // as a count of 0.
  if (text.empty() || *end != '\0' || v < 0 || v > 1000000000) return false;
  *out = static_cast<int>(v);
  return true;
}
}  // namespace

// Returns 0 for an option that is not the driver's, 1 for one taken and -1 with *error set. *i is
// left on the option's value, so the caller's loop goes on after it.
int ZOSimulatedDriver::take_option(int argc, const char* const* argv, int* i, std::string* error) {
  const std::string arg = argv[*i];
  if (arg != "--frames" && arg != "--dt" && arg != "--capture" && arg != "--input" && arg != "--replay") return 0;
  const char* value = *i + 1 < argc ? argv[++*i] : nullptr;
  if (arg == "--frames") {
    if (value && parse_count(value, &frames)) return 1;
    *error = "--frames needs a whole number";
  } else if (arg == "--dt") {
    char* end = nullptr;
    const double seconds = value ? strtod(value, &end) : 0;
    // The comparisons also refuse NaN and infinity.
    if (value && *value && *end == '\0' && seconds > 0 && seconds < 1e9) {
      dt = seconds;
      return 1;
    }
    *error = "--dt needs a positive number of seconds";
  } else if (arg == "--capture") {
    const std::string text = value ? value : "";
    // Split at the first colon, so the file name may have others: "3:out.png" is frame 3 and
    // out.png.
    const size_t colon = text.find(':');
    Capture c;
    if (colon != std::string::npos && parse_count(text.substr(0, colon), &c.frame) && c.frame >= 1 &&
        colon + 1 < text.size()) {
      c.file = text.substr(colon + 1);
      captures.push_back(c);
      return 1;
    }
    *error = "--capture needs FRAME:FILE.png";
  } else if (!value) {
    *error = arg + " needs a file";
  } else if (!input_name_.empty()) {
    *error = "only one --input or --replay file";
  } else {
    input_name_ = value;
    // --replay delivers events when a window would and ends with its input; --input does neither.
    window_order_ = until_input_ends_ = arg == "--replay";
    return 1;
  }
  return -1;
}

// Call after the options are taken and before a recorder is opened: the recorder saves the time
// hook it finds and passes readings through it. Having no input counts as success.
bool ZOSimulatedDriver::open_input(std::string* error) {
  if (input_name_.empty()) return true;
  std::string path;
  if (!input_path(input_name_, &path, error)) return false;
  input_ = std::make_unique<ZOInputFile>(path, input_name_, [this](const std::string& m) { input_error(m); });
  if (!input_->is_open()) {
    input_.reset();
    *error = "cannot read input file " + input_name_;
    return false;
  }
  // Set only once input_ is open, as replay_time() uses input_ without a test.
  time_driver = this;
  zo_time_hook = replay_time;
  return true;
}

bool ZOSimulatedDriver::input_path(const std::string& name, std::string* path, std::string*) {
  *path = name;
  return true;
}

// Gives the recorded value, or the reading itself when the frame has no recorded time left.
double ZOSimulatedDriver::replay_time(double seconds) {
  double recorded;
  return time_driver && time_driver->input_->next_time(time_driver->time_frame_, &recorded) ? recorded : seconds;
}

// Time moves by dt per call, however long the machine takes, so two calls in a row differ by dt.
double ZOSimulatedDriver::now() {
  double t = clock_;
  clock_ += dt;
  return t;
}

void ZOSimulatedDriver::before_render(int frame) {
  time_frame_ = frame;
  // In window order, later frames get their events in after_present() of the frame before; frame 1
  // has none before it, so its events are delivered here.
  if (input_ && (frame == 1 || !window_order_)) input_->deliver(frame);
}

void ZOSimulatedDriver::after_render(int frame) {
  for (const Capture& c : captures)
    if (c.frame == frame && !zoCaptureFrame(c.file.c_str())) capture_failed = true;
  // From here on, times and the step belong to the next frame, the same border
  // ZORecorder::after_render() draws.
  time_frame_ = frame + 1;
}

void ZOSimulatedDriver::after_present(int frame) {
  if (input_ && window_order_) input_->deliver(frame + 1);
}

// Runs after after_render(), so time_frame_ is already the frame the step leads to. Without a
// recorded step the measured one stands.
double ZOSimulatedDriver::frame_time(double measured) {
  double seconds = 0;
  return input_ && input_->step(time_frame_, &seconds) ? seconds : measured;
}

// A count from --frames decides the end alone, even if a replay's file goes on or stops sooner;
// the file's end matters when frames is 0.
void ZOSimulatedDriver::after_frame(int frame) {
  // The frames of a replay's input are delivered one ahead: whether the
  // recording goes on is known once the next one is.
  if ((frames > 0 && frame >= frames) || (until_input_ends_ && frames == 0 && input_ && !input_->names_frame_after(frame)))
    zo_quit = true;
}
