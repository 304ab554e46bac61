#include "image/text_node.h"

#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "image/utf8.h"
#include "object/binding.h"
#include "render/gl.h"

ZO_TYPE(ZOTextNode, "zo.TextNode", "zo.SceneNode");

void ZOTextNode::init(lua_State* L) { luaL_error(L, "Don't create a text node directly. Use zo.Text instead."); }

// Joins the batch of quads of the texture in force (render/gl.h), so a
// text from one atlas costs one draw call however long it is.
void ZOTextNode::draw() {
  for (const Glyph& g : glyphs) {
    const unsigned texture = g.image->texture();
    if (!texture) continue;
    const float* v = g.image->world_vertices;
    float xy[8];
    for (int i = 0; i < 8; i += 2) {
      xy[i] = v[i] * g.scale + g.x;
      xy[i + 1] = v[i + 1] * g.scale + g.y;
    }
    zoDrawTexturedQuad(texture, xy, g.image->tex_coords);
  }
}

ZO_READONLY_FIELD(ZOTextNode, width);
ZO_READONLY_FIELD(ZOTextNode, height);
ZO_READONLY_FIELD(ZOTextNode, left);
ZO_READONLY_FIELD(ZOTextNode, bottom);
ZO_READONLY_FIELD(ZOTextNode, right);
ZO_READONLY_FIELD(ZOTextNode, top);

namespace {

// font[key] (metamethods included) as a number, or `fallback` when it is
// nil or false, as zo.Text's `font.key or fallback`.
double font_number(lua_State* L, int font, const char* key, double fallback) {
  lua_getfield(L, font, key);
  double value = fallback;
  if (lua_isnumber(L, -1))
    value = lua_tonumber(L, -1);
  else if (lua_toboolean(L, -1))
    luaL_error(L, "The font's %s must be a number", key);
  lua_pop(L, 1);
  return value;
}

// The number in field `key` of the value on top of the stack.
double field_number(lua_State* L, const char* key) {
  lua_getfield(L, -1, key);
  if (!lua_isnumber(L, -1)) luaL_error(L, "The font's em glyph has no %s", key);
  const double value = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return value;
}

// Finds each character's glyph once per call: font[c], else the upper-case
// and then the lower-case form of an ASCII letter, as zo.Text looks. The
// images found are referenced from the node, so they live as long as it.
class GlyphFinder {
 public:
  GlyphFinder(lua_State* L, int font, int node) : L_(L), font_(font), node_(node) {}

  // Null when the font has no glyph for the character.
  ZOImage* find(const char* c, int length, uint32_t code_point) {
    if (length == 1) {
      Entry& e = bytes_[static_cast<unsigned char>(c[0])];
      if (!e.known) e = Entry{true, look_up(c, 1)};
      return e.image;
    }
    const uint64_t key = (static_cast<uint64_t>(length) << 32) | code_point;
    auto it = others_.find(key);
    if (it == others_.end()) it = others_.emplace(key, look_up(c, length)).first;
    return it->second;
  }

 private:
  struct Entry {
    bool known = false;
    ZOImage* image = nullptr;
  };

  ZOImage* look_up(const char* c, int length) {
    if (push_glyph(c, length)) return take_image(c, length);
    const unsigned char b = static_cast<unsigned char>(c[0]);
    if (length == 1 && b < 0x80) {
      const char upper = static_cast<char>(toupper(b)), lower = static_cast<char>(tolower(b));
      if (push_glyph(&upper, 1)) return take_image(c, length);
      if (push_glyph(&lower, 1)) return take_image(c, length);
    }
    return nullptr;
  }

  // Pushes font[c] and answers true when it is a glyph; pushes nothing else.
  bool push_glyph(const char* c, int length) {
    lua_pushlstring(L_, c, length);
    lua_gettable(L_, font_);
    if (lua_toboolean(L_, -1)) return true;
    lua_pop(L_, 1);
    return false;
  }

  // The glyph on top of the stack, popped.
  ZOImage* take_image(const char* c, int length) {
    ZOImage* image = zo_is_ZOImage(L_, -1) ? zo_expect_ZOImage(L_, -1) : nullptr;
    if (!image)
      luaL_error(L_, "The glyph for %s is not an image: only fonts of zo.Image glyphs lay out in one node",
                 std::string(c, length).c_str());
    if (referenced_.insert(image).second) zoLuaAddRef(L_, node_, lua_gettop(L_));
    lua_pop(L_, 1);
    return image;
  }

  lua_State* L_;
  int font_, node_;
  Entry bytes_[256];
  std::unordered_map<uint64_t, ZOImage*> others_;
  std::unordered_set<ZOImage*> referenced_;
};

}  // namespace

// The layout of zo.Text (host/scripts/zotext.lua), step for step, so that
// both give the same positions and box; only the nodes differ.
int zo_LayOutText(lua_State* L) {
  zoLuaCheckNArgs(L, 2);
  size_t n;
  const char* str = zoLuaExpectString(L, 1, "Expecting a string argument");
  str = lua_tolstring(L, 1, &n);
  luaL_checktype(L, 2, LUA_TTABLE);
  const char* halign = lua_isnoneornil(L, 3) ? "left" : luaL_checkstring(L, 3);
  const char* valign = lua_isnoneornil(L, 4) ? "center" : luaL_checkstring(L, 4);
  double wrap = 0;  // none
  if (!lua_isnoneornil(L, 5)) {
    wrap = lua_isnumber(L, 5) ? lua_tonumber(L, 5) : 0;
    if (!(wrap > 0)) return luaL_error(L, "The wrap width must be a positive number");
  }
  lua_settop(L, 5);
  const int font = 2;

  double em_width = 0.1, em_height = 0.1;
  for (const char* em : {"em", "m", "M", "0"}) {
    lua_getfield(L, font, em);
    if (lua_toboolean(L, -1)) {
      em_width = field_number(L, "width");
      em_height = field_number(L, "height");
      lua_pop(L, 1);
      break;
    }
    lua_pop(L, 1);
  }
  const double space = em_width * font_number(L, font, "space", 0.3);
  const double hmove = em_width * font_number(L, font, "hmove", 0.05);
  const double vmove = em_height * font_number(L, font, "vmove", 1.2);
  lua_getfield(L, font, "fixed");
  const bool fixed = lua_toboolean(L, -1);
  lua_pop(L, 1);
  lua_getfield(L, font, "kern");
  const int kern = lua_gettop(L);
  const bool has_kern = lua_toboolean(L, kern);

  auto* node = zoLuaNew<ZOTextNode>(L, &ZOTextNode_type_def);
  const int node_index = lua_gettop(L);
  GlyphFinder finder(L, font, node_index);

  struct Line {
    size_t first;  // index of its first glyph
    double width;
  };
  std::vector<Line> lines{{0, 0}};
  double x = 0, y = -em_height / 2, dx = 0, gap = 0, scale = 1;
  // Where the line may wrap, set after a space: the line's width if it
  // ended there, the x its next word starts at and that word's first glyph.
  bool can_wrap = false, after_space = false;
  double wrap_width = 0, wrap_x = 0;
  size_t wrap_first = 0;
  auto next_line = [&](double line_width) {
    lines.back().width = line_width;
    lines.push_back(Line{node->glyphs.size(), 0});
    y -= vmove;
    can_wrap = false;
  };
  size_t i = 0;
  uint32_t code_point;
  while (i < n) {
    int length = zoUtf8Next(str + i, n - i, &code_point);
    bool drawn = true;
    if (str[i] == '\\') {
      // The next character is an escape; only a backslash is drawn.
      drawn = false;
      if (i + 1 < n) {
        length = zoUtf8Next(str + i + 1, n - i - 1, &code_point);
        if (str[i + 1] == '+') scale += 0.1;
        if (str[i + 1] == '-') scale -= 0.1;
        drawn = str[i + 1] == '\\';
        i += 1;
      }
    }
    if (!drawn) {
      // an escape that draws nothing
    } else if (str[i] == '\n') {
      next_line(x - gap);
      x = 0;
      after_space = false;
    } else {
      const bool is_space = str[i] == ' ';
      if (is_space && wrap > 0 && !after_space) wrap_width = x - gap;
      ZOImage* glyph = finder.find(str + i, length, code_point);
      if (!glyph) {
        dx = space;
        gap = space;
      } else {
        const double w = fixed ? em_width : glyph->width;
        if (can_wrap && !is_space && x + scale * w > wrap) {
          // The word this glyph is part of starts the next line.
          const size_t first = wrap_first;
          next_line(wrap_width);
          lines.back().first = first;
          for (size_t g = first; g < node->glyphs.size(); ++g) {
            node->glyphs[g].x = static_cast<float>(node->glyphs[g].x - wrap_x);
            node->glyphs[g].y = static_cast<float>(y);
          }
          x -= wrap_x;
        }
        node->glyphs.push_back(ZOTextNode::Glyph{glyph, static_cast<float>(x + w / 2), static_cast<float>(y),
                                                 static_cast<float>(scale)});
        gap = hmove;
        if (has_kern) {
          // The pair is this character and the next, as one string.
          size_t pair = length;
          if (i + length < n) pair += zoUtf8Next(str + i + length, n - i - length, &code_point);
          lua_pushlstring(L, str + i, pair);
          lua_gettable(L, kern);
          if (lua_isnumber(L, -1))
            gap = lua_tonumber(L, -1) * em_width;
          else if (lua_toboolean(L, -1))
            luaL_error(L, "The font's kerning for %s must be a number", std::string(str + i, pair).c_str());
          lua_pop(L, 1);
        }
        dx = gap + w;
      }
      x += scale * dx;
      if (is_space && wrap > 0) {
        can_wrap = true;
        wrap_x = x;
        wrap_first = node->glyphs.size();
      }
      after_space = is_space;
    }
    i += length;
  }
  lines.back().width = x - gap;

  double width = 0;
  for (const Line& line : lines)
    if (line.width > width) width = line.width;
  const double height = lines.size() * vmove - (vmove - em_height);

  double oy;
  if (strcmp(valign, "top") == 0) {
    oy = 0;
    node->top = 0;
    node->bottom = static_cast<float>(-height);
  } else if (strcmp(valign, "bottom") == 0) {
    oy = height;
    node->top = static_cast<float>(height);
    node->bottom = 0;
  } else {
    oy = height / 2;
    node->top = static_cast<float>(height / 2);
    node->bottom = static_cast<float>(-height / 2);
  }
  const bool left = strcmp(halign, "left") == 0, right = strcmp(halign, "right") == 0;
  node->left = static_cast<float>(left ? 0 : right ? -width : -width / 2);
  node->right = static_cast<float>(left ? width : right ? 0 : width / 2);
  node->width = static_cast<float>(width);
  node->height = static_cast<float>(height);
  for (size_t l = 0; l < lines.size(); ++l) {
    const double ox = left ? 0 : right ? -lines[l].width : -lines[l].width / 2;
    const size_t end = l + 1 < lines.size() ? lines[l + 1].first : node->glyphs.size();
    for (size_t g = lines[l].first; g < end; ++g) {
      node->glyphs[g].x = static_cast<float>(node->glyphs[g].x + ox);
      node->glyphs[g].y = static_cast<float>(node->glyphs[g].y + oy);
    }
  }
  lua_settop(L, node_index);
  return 1;
}

ZO_FUNCTION(LayOutText, zo_LayOutText);
