#include "render/line_node.h"

#include <cmath>

#include "object/arguments.h"
#include "object/binding.h"
#include "render/gl.h"

ZO_TYPE(ZOLineNode, "zo.Line", "zo.SceneNode");

ZO_FIELD_NOT_CTOR_ARG(ZOLineNode, width);
ZO_FIELD_NOT_CTOR_ARG(ZOLineNode, closed);

namespace {

struct Vec {
  float x, y;
};

void push(std::vector<float>* out, Vec a, Vec b, Vec c) {
  out->insert(out->end(), {a.x, a.y, b.x, b.y, c.x, c.y});
}

}  // namespace

void zoLineTriangles(const float* xy, int n, float width, bool closed, std::vector<float>* out) {
  // The points that start a segment of some length, so that a repeated
  // point makes neither a segment nor a bend.
  std::vector<Vec> p;
  for (int i = 0; i < n; ++i) {
    Vec v{xy[2 * i], xy[2 * i + 1]};
    if (p.empty() || v.x != p.back().x || v.y != p.back().y) p.push_back(v);
  }
  if (closed && p.size() > 2 && p.front().x == p.back().x && p.front().y == p.back().y) p.pop_back();
  if (p.size() < 2 || !(width > 0)) return;
  const size_t segments = closed && p.size() > 2 ? p.size() : p.size() - 1;
  const float half = width / 2;
  // Each segment's offset to its left side.
  std::vector<Vec> normal(segments);
  for (size_t s = 0; s < segments; ++s) {
    const Vec a = p[s], b = p[(s + 1) % p.size()];
    const float dx = b.x - a.x, dy = b.y - a.y, length = std::sqrt(dx * dx + dy * dy);
    normal[s] = {-dy / length * half, dx / length * half};
  }
  for (size_t s = 0; s < segments; ++s) {
    const Vec a = p[s], b = p[(s + 1) % p.size()], o = normal[s];
    const Vec al{a.x + o.x, a.y + o.y}, ar{a.x - o.x, a.y - o.y};
    const Vec bl{b.x + o.x, b.y + o.y}, br{b.x - o.x, b.y - o.y};
    push(out, al, ar, br);
    push(out, al, br, bl);
  }
  // A bevel on both sides of each bend: the outer side fills the notch
  // between the two quads, the inner one lies under them.
  for (size_t s = 1; s < segments + (segments == p.size() ? 1 : 0); ++s) {
    const Vec c = p[s % p.size()], o1 = normal[s - 1], o2 = normal[s % segments];
    push(out, c, {c.x + o1.x, c.y + o1.y}, {c.x + o2.x, c.y + o2.y});
    push(out, c, {c.x - o1.x, c.y - o1.y}, {c.x - o2.x, c.y - o2.y});
  }
}

// The array part of the table at `index` as x, y pairs into *out.
static void read_points(lua_State* L, int index, std::vector<float>* out) {
  const int n = static_cast<int>(lua_objlen(L, index));
  if (n % 2 != 0) luaL_error(L, "A line needs its points as x, y pairs: %d numbers given", n);
  if (n / 2 > kMaxLinePoints) luaL_error(L, "A line takes at most %d points: %d given", kMaxLinePoints, n / 2);
  std::vector<float> xy(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, index, i);
    if (!lua_isnumber(L, -1)) luaL_error(L, "Point coordinate %d of the line is not a number", i);
    xy[i - 1] = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  out->swap(xy);
}

void ZOLineNode::init(lua_State* L) {
  const int n = lua_gettop(L) - 1;  // the new node sits above the arguments
  if (n >= 1 && lua_istable(L, n)) read_points(L, n, &points);
}

void ZOLineNode::build() {
  triangles_.clear();
  zoLineTriangles(points.data(), static_cast<int>(points.size() / 2), width, closed, &triangles_);
  built_width_ = width;
  built_closed_ = closed;
  points_changed_ = false;
}

void ZOLineNode::draw() {
  if (points_changed_ || width != built_width_ || closed != built_closed_) build();
  if (triangles_.empty()) return;
  zoDisableTextures();
  zoBindVertBuffer(0);
  zoVertexPointer(2, GL_FLOAT, 0, triangles_.data());
  zoDrawArrays(GL_TRIANGLES, 0, static_cast<int>(triangles_.size() / 2));
}

// line:SetPoints{x1, y1, x2, y2, ...} -> line
int zo_Line_SetPoints(lua_State* L) {
  zoLuaCheckNArgs(L, 2);
  ZOLineNode* line = zo_expect_ZOLineNode(L, 1);
  luaL_checktype(L, 2, LUA_TTABLE);
  read_points(L, 2, &line->points);
  line->points_changed_ = true;
  lua_settop(L, 1);
  return 1;
}

// line:Points() -> {x1, y1, x2, y2, ...}
static int zo_Line_Points(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  const ZOLineNode* line = zo_expect_ZOLineNode(L, 1);
  lua_createtable(L, static_cast<int>(line->points.size()), 0);
  for (size_t i = 0; i < line->points.size(); ++i) {
    lua_pushnumber(L, line->points[i]);
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  return 1;
}

ZO_METHOD(ZOLineNode, SetPoints, zo_Line_SetPoints);
ZO_METHOD(ZOLineNode, Points, zo_Line_Points);
