#include "render/overlay.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "object/binding.h"
#include "object/lua_state.h"
#include "object/object.h"
#include "render/gl.h"
#include "render/screen.h"

namespace {

// 5 x 7 glyphs, a row a string from the top. Letters are capitals only;
// a character without a glyph leaves a blank.
struct Glyph {
  char c;
  const char* rows[7];
};

const Glyph glyphs[] = {
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'/', {".....", "....#", "...#.", "..#..", ".#...", "#....", "....."}},
    {'%', {"##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"}},
};

const Glyph* find_glyph(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const Glyph& g : glyphs)
    if (g.c == c) return &g;
  return nullptr;
}

constexpr int kAdvance = 6;     // font pixels from one character to the next
constexpr int kLineHeight = 9;  // font pixels from one line to the next
constexpr int kMargin = 3;      // font pixels around the text
constexpr double kWindow = 0.5;  // seconds over which the figures are averaged

bool shown = false;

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

void add_quad(std::vector<float>* out, float x0, float y0, float x1, float y1) {
  const float q[12] = {x0, y0, x1, y0, x1, y1, x0, y0, x1, y1, x0, y1};
  out->insert(out->end(), q, q + 12);
}

void update_text() {
  const Sums& s = stats.shown_sums.frames > 0 ? stats.shown_sums : stats.sums;
  const double span = stats.shown_sums.frames > 0 ? stats.shown_span : s.period;
  const int n = s.frames > 0 ? s.frames : 1;
  const double ms = 1000.0 / n;
  const double present = s.period - s.update - s.draw;
  lua_State* L = zoLuaState();
  const int lua_kb = L ? lua_gc(L, LUA_GCCOUNT, 0) : 0;
  std::snprintf(text, sizeof text,
                "FPS %.1f\nFRAME %.2f MS\nUPDATE %.2f MS\nDRAW %.2f MS\nPRESENT %.2f MS\nDRAW CALLS %ld\n"
                "LUA MEMORY %d KB\nOBJECTS %d",
                span > 0 ? s.frames / span : 0.0, s.period * ms, s.update * ms, s.draw * ms,
                (present > 0 ? present : 0) * ms, s.draw_calls / n, lua_kb, zoNumLiveObjects());
}

// The text in window pixels, `scale` to a font pixel, from the top-left.
void draw_panel(int width, int height) {
  const int scale = height >= 720 ? 3 : 2;
  int columns = 0, lines = 1;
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
  add_quad(&background, 0, top - static_cast<float>((2 * kMargin + lines * kLineHeight - 2) * scale),
           static_cast<float>((2 * kMargin + columns * kAdvance - 1) * scale), top);
  int line = 0, column = 0;
  for (int i = 0; text[i]; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
      continue;
    }
    if (const Glyph* g = find_glyph(text[i])) {
      for (int row = 0; row < 7; ++row) {
        for (int col = 0; col < 5; ++col) {
          if (g->rows[row][col] != '#') continue;
          const float x = static_cast<float>((kMargin + column * kAdvance + col) * scale);
          const float y = top - static_cast<float>((kMargin + line * kLineHeight + row) * scale);
          add_quad(&letters, x, y - static_cast<float>(scale), x + static_cast<float>(scale), y);
        }
      }
    }
    ++column;
  }

  zoViewport(0, 0, width, height);
  zoMatrixMode(GL_PROJECTION);
  zoPushMatrix();
  zoLoadIdentity();
  zoOrtho(0, static_cast<float>(width), 0, static_cast<float>(height), -1, 1);
  zoMatrixMode(GL_MODELVIEW);
  zoPushMatrix();
  zoLoadIdentity();
  zoDisableTextures();
  zoDisableDepthTest();
  zoDisableLighting();
  zoDisableFog();
  zoDisableColorArrays();
  zoDisableNormalArrays();
  zoEnableVertexArrays();
  zoBlendMode(ZO_BLEND_NORMAL);
  zoBindVertBuffer(0);
  zoColor(0, 0, 0, 0.7f);
  zoVertexPointer(2, GL_FLOAT, 0, background.data());
  zoDrawArrays(GL_TRIANGLES, 0, static_cast<int>(background.size() / 2));
  if (!letters.empty()) {
    zoColor(1, 1, 1, 1);
    zoVertexPointer(2, GL_FLOAT, 0, letters.data());
    zoDrawArrays(GL_TRIANGLES, 0, static_cast<int>(letters.size() / 2));
  }
  zoMatrixMode(GL_PROJECTION);
  zoPopMatrix();
  zoMatrixMode(GL_MODELVIEW);
  zoPopMatrix();
}

}  // namespace

bool zoOverlayShown() { return shown; }

void zoShowOverlay(bool show) {
  if (show && !shown) stats = Stats();
  shown = show;
}

void zoToggleOverlay() { zoShowOverlay(!shown); }

double zoOverlayClock() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void zoOverlayAddUpdateTime(double seconds) { stats.frame_update += seconds; }
void zoOverlayAddDrawTime(double seconds) { stats.frame_draw += seconds; }

void zoOverlayFrame() {
  if (!shown) return;
  const double now = zoOverlayClock();
  const long draw_calls = zoDrawCallCount();
  if (stats.last_hook > 0) {
    Sums& s = stats.sums;
    ++s.frames;
    s.period += now - stats.last_hook;
    s.update += stats.frame_update;
    s.draw += stats.frame_draw;
    s.draw_calls += draw_calls - stats.draw_calls_mark;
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
  update_text();
  int width, height;
  zoGetScreenSize(&width, &height);
  if (zoGLReady() && width > 0 && height > 0) draw_panel(width, height);
  // The panel's own draws are not the game's.
  stats.draw_calls_mark = zoDrawCallCount();
}

const char* zoOverlayText() { return text; }

int zo_ShowFrameOverlay(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  zoShowOverlay(lua_toboolean(L, 1));
  return 0;
}
