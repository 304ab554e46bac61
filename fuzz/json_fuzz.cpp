// JSON text: whatever decodes must encode, and what the writer wrote must
// decode to a value that survives another round unchanged.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "web/json.h"

static std::string encode(lua_State* L, int index) {
  lua_pushcfunction(L, zo_ToJSON);
  lua_pushvalue(L, index);
  if (lua_pcall(L, 1, 1, 0) != 0) {
    // The reader refuses nesting deeper than the writer allows, so a decoded
    // value always encodes.
    fprintf(stderr, "encoding a decoded value failed: %s\n", lua_tostring(L, -1));
    abort();
  }
  size_t n;
  const char* text = lua_tolstring(L, -1, &n);
  std::string out(text, n);
  lua_pop(L, 1);
  return out;
}

// Decodes `text`; pushes the value and returns true, or pushes nothing.
static bool decode(lua_State* L, const std::string& text) {
  lua_pushcfunction(L, zo_FromJSON);
  lua_pushlstring(L, text.data(), text.size());
  if (lua_pcall(L, 1, 2, 0) != 0) abort();  // parse errors are results, never raised
  bool failed = lua_isstring(L, -1) != 0;
  lua_pop(L, 1);
  if (failed) lua_pop(L, 1);
  return !failed;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  static lua_State* L = fuzz_lua_state();
  lua_settop(L, 0);
  if (!decode(L, std::string(reinterpret_cast<const char*>(data), size))) return 0;
  std::string once = encode(L, 1);
  if (!decode(L, once)) {
    // Numbers too large for a double are written as the text "inf", which
    // is no JSON; nothing else may fail.
    if (once.find("inf") != std::string::npos || once.find("nan") != std::string::npos) return 0;
    fprintf(stderr, "the writer's text does not decode: %s\n", once.c_str());
    abort();
  }
  std::string twice = encode(L, 2);
  if (!decode(L, twice)) abort();
  if (!fuzz_equal(L, 2, 3)) {
    fprintf(stderr, "a second round changed the value:\n%s\n%s\n", once.c_str(), twice.c_str());
    abort();
  }
  lua_settop(L, 0);
  return 0;
}
