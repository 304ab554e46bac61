#include "client/error_screen.h"

#include <algorithm>

#include "base/util.h"
#include "render/gl.h"
#include "render/screen.h"
#include "render/tiny_font.h"

namespace {

constexpr int kMinColumns = 64, kMinRows = 24;
// Margins in character cells: one on every side.
constexpr int kMargin = 1;

const char kTitle[] = "Script error";
const char kHint[] = "The game stopped here. Save a game file to push it and run the game again.";

// The text as the font can show it: tabs as two spaces, a zero byte as
// "\0" (as the log writes it), every other control character and every
// UTF-8 sequence as one "?". Keeps the newlines.
std::string printable(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\t') {
      out += "  ";
    } else if (c == '\0') {
      out += "\\0";
    } else if (c == '\n' || (c >= 0x20 && c < 0x7f)) {
      out += static_cast<char>(c);
    } else if (c == '\r') {
      continue;
    } else {
      out += '?';
      // The continuation bytes of a sequence show nothing more.
      if (c >= 0xc0)
        while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xc0) == 0x80) ++i;
    }
  }
  return out;
}

// Lines are added until `out` holds `limit` of them: more would not be shown.
struct LineSink {
  std::vector<ZOErrorScreenLine>* out;
  size_t limit;
  bool full() const { return out->size() >= limit; }
};

// One line cut into pieces of at most `columns`, at the last space of a
// piece when that keeps at least half of it; the pieces after the first
// are indented two more than the line (up to half a line). Each piece costs
// its own length: nothing after it is looked at or copied.
void wrap(const std::string& line, int columns, ZOErrorScreenLine::Kind kind, LineSink* sink) {
  const size_t width = static_cast<size_t>(columns);
  const size_t lead = line.find_first_not_of(' ') == std::string::npos ? 0 : line.find_first_not_of(' ');
  const std::string indent(std::min(lead + 2, width / 2), ' ');
  size_t pos = 0;
  std::string prefix;  // the indentation of the piece being made
  size_t rest_indent = std::min(lead, width);
  while (!sink->full()) {
    if (prefix.size() + (line.size() - pos) <= width) {
      sink->out->push_back({kind, prefix + line.substr(pos)});
      return;
    }
    // The piece takes up to `room` characters of the line; a space just
    // after them may end it too.
    const size_t room = width - prefix.size();
    size_t cut = 0, next = 0;  // in the piece as shown, counting the prefix
    for (size_t j = pos + room;; --j) {
      if (line[j] == ' ') {
        cut = j - pos + prefix.size();
        next = j + 1;
        break;
      }
      if (j == pos) break;
    }
    if (next == 0 || cut <= rest_indent || cut < width / 2) {
      cut = width;
      next = pos + room;
    }
    sink->out->push_back({kind, prefix + line.substr(pos, cut - prefix.size())});
    pos = next;
    prefix = indent;
    rest_indent = indent.size();
  }
}

// At most the first kZOMaxLogLength characters of `text`, as the log and
// the development tool get it.
void add_text(const std::string& text, int columns, ZOErrorScreenLine::Kind kind, LineSink* sink) {
  const std::string shown = printable(text.substr(0, kZOMaxLogLength));
  size_t start = 0;
  while (!sink->full()) {
    size_t end = shown.find('\n', start);
    wrap(shown.substr(start, end == std::string::npos ? std::string::npos : end - start), columns, kind, sink);
    if (end == std::string::npos) return;
    start = end + 1;
  }
}

struct Colour {
  float r, g, b;
};

Colour colour_of(ZOErrorScreenLine::Kind kind) {
  switch (kind) {
    case ZOErrorScreenLine::TITLE:
      return {1.0f, 0.45f, 0.35f};
    case ZOErrorScreenLine::MESSAGE:
      return {1, 1, 1};
    case ZOErrorScreenLine::TRACEBACK:
      return {0.78f, 0.78f, 0.78f};
    case ZOErrorScreenLine::HINT:
      break;
  }
  return {1.0f, 0.85f, 0.4f};
}

// Whatever the error left: matrices pushed (a render target's projection),
// a framebuffer bound, any switch of the GL layer. The layer starts over
// with each matrix stack one identity deep.
void reset_gl_state() { zoInitGLState(); }

}  // namespace

std::vector<ZOErrorScreenLine> zoErrorScreenLines(const std::string& message, const std::string& traceback,
                                                  int columns, int rows) {
  columns = std::max(columns, 1);
  rows = std::max(rows, 1);
  const size_t room = static_cast<size_t>(rows);
  std::vector<ZOErrorScreenLine> lines;
  // One line more than the window holds tells that the text was cut.
  LineSink sink{&lines, room + 1};
  add_text(kTitle, columns, ZOErrorScreenLine::TITLE, &sink);
  lines.push_back({ZOErrorScreenLine::MESSAGE, ""});
  add_text(message, columns, ZOErrorScreenLine::MESSAGE, &sink);
  if (!traceback.empty() && !sink.full()) {
    lines.push_back({ZOErrorScreenLine::TRACEBACK, ""});
    add_text(traceback, columns, ZOErrorScreenLine::TRACEBACK, &sink);
  }
  std::vector<ZOErrorScreenLine> hint;
  LineSink hint_sink{&hint, room + 1};
  add_text(kHint, columns, ZOErrorScreenLine::HINT, &hint_sink);
  if (lines.size() + 1 + hint.size() <= room) {
    lines.push_back({ZOErrorScreenLine::HINT, ""});
  } else if (room >= hint.size() + 2) {
    lines.resize(room - hint.size() - 1);
    lines.push_back({lines.back().kind, "..."});
  } else {
    // Too small for the hint: as much of the error as fits.
    lines.resize(std::min(lines.size(), room));
    return lines;
  }
  lines.insert(lines.end(), hint.begin(), hint.end());
  return lines;
}

int zoErrorScreenScale(int width, int height) {
  const int across = width / ((kMinColumns + 2 * kMargin) * kZOTinyAdvance);
  const int down = height / ((kMinRows + 2 * kMargin) * kZOTinyLineHeight);
  return std::max(1, std::min(across, down));
}

void zoDrawErrorScreen(const std::string& message, const std::string& traceback) {
  int width, height;
  zoGetScreenSize(&width, &height);
  if (width <= 0 || height <= 0) return;
  reset_gl_state();
  zoViewport(0, 0, width, height);
  zoClearColor(0.16f, 0.03f, 0.03f, 1);
  zoClear(true, true);

  const int scale = zoErrorScreenScale(width, height);
  const int cell_width = kZOTinyAdvance * scale, cell_height = kZOTinyLineHeight * scale;
  const int columns = width / cell_width - 2 * kMargin, rows = height / cell_height - 2 * kMargin;
  const std::vector<ZOErrorScreenLine> lines = zoErrorScreenLines(message, traceback, columns, rows);
  const ZOErrorScreenLine::Kind kinds[] = {ZOErrorScreenLine::TITLE, ZOErrorScreenLine::MESSAGE,
                                           ZOErrorScreenLine::TRACEBACK, ZOErrorScreenLine::HINT};
  for (ZOErrorScreenLine::Kind kind : kinds) {
    std::vector<float> triangles;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].kind != kind) continue;
      const float top = static_cast<float>(height - (kMargin + static_cast<int>(i)) * cell_height);
      for (size_t column = 0; column < lines[i].text.size(); ++column) {
        const float left = static_cast<float>((kMargin + static_cast<int>(column)) * cell_width);
        zoTinyGlyph(lines[i].text[column], left, top, static_cast<float>(scale), &triangles);
      }
    }
    const Colour c = colour_of(kind);
    zoDrawWindowTriangles(width, height, triangles, c.r, c.g, c.b, 1);
  }
}
