// zo.LoadImages(list [, min_filter [, mag_filter]]): reads images and
// bitmap fonts, packs them into as few atlases as fit and returns a table of
// image nodes: result[name] for an image, result[font][character] for a
// glyph. Files that cannot be read are logged and left out.
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/trace.h"
#include "image/glyphs.h"
#include "image/image.h"
#include "image/image_path.h"
#include "image/png.h"
#include "object/binding.h"

namespace {

constexpr int kStartSize = 64;

ZOLoadImagesTimes last_times;

// Adds the time from its creation to its end to a total, in milliseconds.
class Stopwatch {
 public:
  explicit Stopwatch(double* total) : total_(total), start_(std::chrono::steady_clock::now()) {}
  ~Stopwatch() {
    *total_ += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  double* total_;
  std::chrono::steady_clock::time_point start_;
};

// One call's packer. Every buffer placed in it is deleted with it, also
// when a script error ends the call early.
class Loader {
 public:
  Loader(lua_State* L, int result, ZOTextureFilter min_filter, ZOTextureFilter mag_filter)
      : L_(L), result_(result), min_filter_(min_filter), mag_filter_(mag_filter),
        root_(0, 0, kStartSize, kStartSize, max_atlas_size) {}
  ~Loader() { root_.deleteOccupants(); }

  void load_image(const char* name) {
    ZOImageBuffer* b;
    {
      Stopwatch watch(&last_times.read_ms);
      b = zoReadImage(image_path(name).c_str(), name);
    }
    if (b) place(std::unique_ptr<ZOImageBuffer>(b));
  }

  void load_font(const char* font, const std::string& glyphs) {
    std::vector<std::unique_ptr<ZOImageBuffer>> cut;
    {
      Stopwatch watch(&last_times.read_ms);
      std::unique_ptr<ZOImageBuffer> b(zoReadImage(image_path(font).c_str(), font));
      if (!b) return;
      cut = zoImageBufferToGlyphs(b.get(), glyphs);
    }
    for (auto& glyph : cut) place(std::move(glyph));
  }

  void load_buffers(std::vector<std::unique_ptr<ZOImageBuffer>>* buffers) {
    for (auto& b : *buffers) place(std::move(b));
  }

  // Emits what the packer holds as one atlas.
  void finish() {
    if (root_.occupant) emit();
  }

 private:
  // A full atlas is emitted as it is and a new one started with the buffer.
  void place(std::unique_ptr<ZOImageBuffer> b) {
    if (pack(b.get())) {
      b.release();
      return;
    }
    if (root_.occupant) emit();  // an atlas without images would never be freed
    root_.deleteOccupants();
    root_.width = root_.height = kStartSize;
    if (pack(b.get())) {
      b.release();
      return;
    }
    luaL_error(L_, kImageTooLarge, b->name.c_str(), b->bb_width(), b->bb_height());
  }

  bool pack(ZOImageBuffer* b) {
    Stopwatch watch(&last_times.pack_ms);
    return zoPackImage(&root_, b);
  }

  void emit() {
    Stopwatch watch(&last_times.atlas_ms);
    ++last_times.atlases;
    last_times.images += root_.size();
    auto* atlas = new ZOAtlas(&root_, min_filter_, mag_filter_);
    root_.for_each_occupied([&](const ZOImagePacker& node) {
      const ZOImageBuffer* b = node.occupant;
      if (b->is_glyph) {
        lua_getfield(L_, result_, b->name.c_str());
        if (!lua_istable(L_, -1)) {
          lua_pop(L_, 1);
          lua_newtable(L_);
          lua_pushvalue(L_, -1);
          lua_setfield(L_, result_, b->name.c_str());
        }
        lua_pushlstring(L_, b->glyph_char.data(), b->glyph_char.size());
        zoLuaNew<ZOImage>(L_, &ZOImage_type_def, atlas, root_.width, root_.height, &node);
        lua_settable(L_, -3);
        lua_pop(L_, 1);
      } else {
        zoLuaNew<ZOImage>(L_, &ZOImage_type_def, atlas, root_.width, root_.height, &node);
        lua_setfield(L_, result_, b->name.c_str());
      }
    });
  }

  lua_State* L_;
  int result_;
  ZOTextureFilter min_filter_, mag_filter_;
  ZOImagePacker root_;
};

ZOTextureFilter filter_arg(lua_State* L, int index) {
  if (lua_isnoneornil(L, index)) return ZO_FILTER_LINEAR;
  if (lua_type(L, index) != LUA_TSTRING) luaL_error(L, "Expecting a string in argument %d", index);
  const char* name = lua_tostring(L, index);
  if (strcmp(name, "linear") == 0) return ZO_FILTER_LINEAR;
  if (strcmp(name, "nearest") == 0) return ZO_FILTER_NEAREST;
  // zo.LoadImages("ball", "paddle") lands here with a name for a filter.
  if (!lua_istable(L, 1))
    luaL_error(L, "Unrecognised texture filter: %s (zo.LoadImages takes the image names in one table: "
               "zo.LoadImages({\"name\", ...}, [min_filter], [mag_filter]))", name);
  luaL_error(L, "Unrecognised texture filter: %s", name);
  return ZO_FILTER_LINEAR;
}

// The string field `key` of the table at `table`, or the error `message`.
std::string string_field(lua_State* L, int table, const char* key, const char* message) {
  lua_getfield(L, table, key);
  if (lua_type(L, -1) != LUA_TSTRING) luaL_error(L, "%s", message);
  size_t length;
  const char* text = lua_tolstring(L, -1, &length);
  std::string value(text, length);
  lua_pop(L, 1);
  return value;
}

}  // namespace

const ZOLoadImagesTimes& zoLastLoadImagesTimes() { return last_times; }

void zoPackImages(lua_State* L, int result, std::vector<std::unique_ptr<ZOImageBuffer>>* buffers,
                  ZOTextureFilter min_filter, ZOTextureFilter mag_filter) {
  Loader loader(L, result, min_filter, mag_filter);
  loader.load_buffers(buffers);
  loader.finish();
}

int zo_LoadImages(lua_State* L) {
  ZOTraceScope scope("load images");
  zoLuaCheckNArgs(L, 1);
  const ZOTextureFilter min_filter = filter_arg(L, 2), mag_filter = filter_arg(L, 3);
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_settop(L, 3);
  lua_newtable(L);
  const int result = lua_gettop(L);
  last_times = ZOLoadImagesTimes();
  Loader loader(L, result, min_filter, mag_filter);
  for (int i = 1;; ++i) {
    lua_rawgeti(L, 1, i);
    const int entry = lua_gettop(L);
    const int type = lua_type(L, entry);
    if (type == LUA_TNIL) break;
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
      loader.load_image(lua_tostring(L, entry));
    } else if (type == LUA_TTABLE) {
      std::string font = string_field(L, entry, "font", "Expecting a font field in table entry.");
      std::string glyphs = string_field(L, entry, "glyphs", "Expecting a glyphs field in table entry.");
      loader.load_font(font.c_str(), glyphs);
    } else {
      luaL_error(L, "Entries must be strings or tables");
    }
    lua_settop(L, result);
  }
  loader.finish();
  lua_settop(L, result);
  return 1;
}

ZO_FUNCTION(LoadImages, zo_LoadImages);
