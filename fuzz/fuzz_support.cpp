/*
 * Backs the harnesses with deep comparison of Lua values, scratch files and an image check. The
 * comparison is itself Lua code, compiled once per state into a global that fuzz_equal looks up.
 * Setting HOME happens on the first request for the scratch directory.
 */
#include "fuzz_support.h"

#include "image/image_buffer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Tables used as keys are new tables after a round trip, so entries under
// table keys are only counted.
static const char kEqual[] =
    "local function eq(a, b)\n"
    "  if type(a) ~= type(b) then return false end\n"
    "  if a ~= a and b ~= b then return true end\n"
    "  if type(a) ~= 'table' then return a == b end\n"
    "  local na, nb = 0, 0\n"
    "  for k, v in pairs(a) do\n"
    "    na = na + 1\n"
    "    if type(k) ~= 'table' and not eq(v, b[k]) then return false end\n"
    "  end\n"
    "  for k in pairs(b) do nb = nb + 1 end\n"
    "  return na == nb\n"
    "end\n"
    "return eq\n";

lua_State* fuzz_lua_state() {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_loadstring(L, kEqual) != 0 || lua_pcall(L, 0, 1, 0) != 0) abort();
  lua_setglobal(L, "fuzz_equal");
  return L;
}

bool fuzz_equal(lua_State* L, int a, int b) {
  lua_getglobal(L, "fuzz_equal");
  lua_pushvalue(L, a);
  lua_pushvalue(L, b);
  // A raised error, such as a stack overflow on deep nesting, counts as unequal; its message takes
  // the result's place, so one pop suits both.
  bool equal = lua_pcall(L, 2, 1, 0) == 0 && lua_toboolean(L, -1);
  lua_pop(L, 1);
  return equal;
}

const std::string& fuzz_scratch_dir() {
  static std::string dir = [] {
    // mkdtemp fills in the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/kelvane-fuzz-XXXXXX";
    std::string made = mkdtemp(pattern) ? pattern : "/tmp";
    setenv("HOME", made.c_str(), 1);
    return made;
  }();
  return dir;
}

bool fuzz_write_file(const std::string& path, const unsigned char* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data, 1, size, f) == size;
  // fclose comes first so that the file closes even after a short write.
  return fclose(f) == 0 && ok;
}

void fuzz_check_image(const ZOImageBuffer& b) {
  // Edges are inclusive: with width 4, bb_right may be 3 at most.
  if (b.bb_left < 0 || b.bb_bottom < 0 || b.bb_left > b.bb_right || b.bb_bottom > b.bb_top ||
      b.bb_right >= b.width || b.bb_top >= b.height || !b.bb_pixels)
    abort();
  // volatile keeps the reads from being optimised away.
  volatile uint32_t sum = 0;
  for (int i = 0; i < b.num_bb_pixels(); ++i) sum = sum + b.bb_pixels[i];
}
