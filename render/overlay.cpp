/*
 * Measures the time from one call of the frame hook to the next, averages it over windows of half
 * a second and draws the result as a text panel. The update and draw timers add into the current
 * frame's totals; zoOverlayFrame moves those into the window's sums, clears them, rewrites the
 * text and turns it into triangles. A frame's timer calls must therefore come before its hook. The
 * page, the figures and the text buffer are shared by all of this, with no locking.
 */
#include "render/overlay.h"

#include <chrono>
#include <string>
#include <cstdio>
#include <vector>

#include "object/binding.h"
#include "object/lua_state.h"
#include "object/object.h"
#include "profile/lua_sampler.h"
#include "render/gl.h"
#include "render/screen.h"
#include "render/tiny_font.h"

namespace {

constexpr int kAdvance = kZOTinyAdvance;
constexpr int kLineHeight = kZOTinyLineHeight;
constexpr int kMargin = 3;  // font pixels around the text
constexpr double kWindow = 0.5;  // seconds over which the figures are averaged

constexpr int kTopFunctions = 5;

int page = 0;

// Sums over the frames of the window being measured.
struct Sums {
  int frames = 0;
  double period = 0, update = 0, draw = 0;
  long draw_calls = 0;
};

struct Stats {
  double window_start = 0;
  double last_hook = 0;        // 0: no frame measured since the overlay was shown
  double frame_update = 0;     // this frame's, so far
  double frame_draw = 0;
  long draw_calls_mark = 0;    // the draw-call count after the last panel was drawn
  Sums sums;
  Sums shown_sums;             // the last whole window, which the panel shows
  double shown_span = 0;
} stats;

char text[512] = "";

// Until the first window is complete the running sums stand in, so figures appear early. With 30
// frames over 0.5 s, FPS is 30 / 0.5 = 60 and FRAME is 0.5 * 1000 / 30 = 16.67 ms.
void update_text() {
  const Sums& s = stats.shown_sums.frames > 0 ? stats.shown_sums : stats.sums;
  const double span = stats.shown_sums.frames > 0 ? stats.shown_span : s.period;
  // At least 1, as the first call after showing comes before any frame has been counted and n
  // divides below.
  const int n = s.frames > 0 ? s.frames : 1;
  const double ms = 1000.0 / n;
  // Whatever the two timers did not cover; a negative remainder is printed as 0.
  const double present = s.period - s.update - s.draw;
  lua_State* L = zoLuaState();
  const int lua_kb = L ? lua_gc(L, LUA_GCCOUNT, 0) : 0;
  std::snprintf(text, sizeof text,
                "FPS %.1f\nFRAME %.2f MS\nUPDATE %.2f MS\nDRAW %.2f MS\nPRESENT %.2f MS\nDRAW CALLS %ld\n"
                "LUA MEMORY %d KB\nOBJECTS %d",
                span > 0 ? s.frames / span : 0.0, s.period * ms, s.update * ms, s.draw * ms,
                (present > 0 ? present : 0) * ms, s.draw_calls / n, lua_kb, zoNumLiveObjects());
}

void update_functions_text() {
  std::string lines = "LUA FUNCTIONS, LAST SECOND\n   TOTAL     SELF";
  for (const ZOSampledFunction& f : zoLuaSamplerTop(kTopFunctions)) {
    char figures[48];
    std::snprintf(figures, sizeof figures, "\n%5.1f MS %5.1f MS  ", f.total_ms, f.self_ms);
    lines += figures;
    // The panel stays on the screen: long names are cut.
    lines += f.name.size() > 48 ? f.name.substr(0, 45) + "..." : f.name;
  }
  // Passed through "%s" because a function name may hold a percent sign. Five rows of 20
  // characters of figures and 48 of name, plus 44 of heading, make 384, which fits the buffer;
  // wider figures would be cut at its end, not overflow.
  std::snprintf(text, sizeof text, "%s", lines.c_str());
}

// The text in window pixels, `scale` to a font pixel, from the top-left.
void draw_panel(int width, int height) {
  const int scale = height >= 720 ? 3 : 2;
  int columns = 0, lines = 1;
  // A first pass finds the longest line and the number of lines, since the background's size must
  // be known. Lines start at 1 because the last one has no newline.
  for (int i = 0, column = 0; text[i]; ++i) {
    if (text[i] == '\n') {
      ++lines;
      column = 0;
    } else if (++column > columns) {
      columns = column;
    }
  }
  std::vector<float> background, letters;
  const float top = static_cast<float>(height);
  const float px = static_cast<float>(scale);
  zoAddRectTriangles(0, top - static_cast<float>((2 * kMargin + lines * kLineHeight - 2) * scale),
                     static_cast<float>((2 * kMargin + columns * kAdvance - 1) * scale), top, &background);
  int line = 0, column = 0;
  for (int i = 0; text[i]; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
      continue;
    }
    // Window y grows upwards here, so each line is subtracted from the top: at scale 2 the first
    // glyph is placed at x = 6, y = height - 6.
    zoTinyGlyph(text[i], static_cast<float>((kMargin + column * kAdvance) * scale),
                top - static_cast<float>((kMargin + line * kLineHeight) * scale), px, &letters);
    ++column;
  }
  // The background goes first so that the letters land over it.
  zoDrawWindowTriangles(width, height, background, 0, 0, 0, 0.7f);
  zoDrawWindowTriangles(width, height, letters, 1, 1, 1, 1);
}

}  // namespace

int zoOverlayPage() { return page; }

bool zoOverlayShown() { return page != 0; }

static void show_page(int shown) {
  // Only leaving the hidden state clears the figures; switching between the pages keeps them.
  // Clearing last_hook keeps the hidden time from counting as one very long frame.
  if (shown != 0 && page == 0) stats = Stats();
  page = shown;
  zoLuaSamplerWantTop(page == 2);
}

void zoShowOverlay(bool show) { show_page(show ? 1 : 0); }

void zoCycleOverlay() { show_page((page + 1) % 3); }

double zoOverlayClock() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The page is not tested here: time added while hidden is dropped when the overlay is next shown.
void zoOverlayAddUpdateTime(double seconds) { stats.frame_update += seconds; }
void zoOverlayAddDrawTime(double seconds) { stats.frame_draw += seconds; }

void zoOverlayFrame() {
  if (page == 0) return;
  const double now = zoOverlayClock();
  const long draw_calls = zoDrawCallCount();
  // The first hook after showing has no earlier one to measure from, so it only starts the window.
  if (stats.last_hook > 0) {
    Sums& s = stats.sums;
    ++s.frames;
    s.period += now - stats.last_hook;
    s.update += stats.frame_update;
    s.draw += stats.frame_draw;
    s.draw_calls += draw_calls - stats.draw_calls_mark;
    // A window ends on the first frame at or past its length, so its real span is kept for the
    // division: frames of 30 ms close it after 17, at 0.51 s.
    if (now - stats.window_start >= kWindow) {
      stats.shown_sums = s;
      stats.shown_span = now - stats.window_start;
      s = Sums();
      stats.window_start = now;
    }
  } else {
    stats.window_start = now;
  }
  stats.last_hook = now;
  stats.frame_update = stats.frame_draw = 0;
  if (page == 1)
    update_text();
  else
    update_functions_text();
  int width, height;
  zoGetScreenSize(&width, &height);
  // The text above is renewed even when there is nothing to draw on, so zoOverlayText stays
  // current.
  if (zoGLReady() && width > 0 && height > 0) draw_panel(width, height);
  // The panel's own draws are not the game's.
  stats.draw_calls_mark = zoDrawCallCount();
}

const char* zoOverlayText() { return text; }

// Lua truth decides: nil and false hide the panel, any other value, 0 included, shows the first
// page.
int zo_ShowFrameOverlay(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  zoShowOverlay(lua_toboolean(L, 1));
  return 0;
}

ZO_FUNCTION(ShowFrameOverlay, zo_ShowFrameOverlay);
