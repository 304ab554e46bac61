// Decodes and encodes a JSON document of about 1 MB through zo.FromJSON and
// zo.ToJSON, and the same document through lua-cjson when it is installed,
// and prints the throughput of each.
#include <lua.hpp>

#include <chrono>
#include <cstdio>
#include <string>

#include "web/json.h"

namespace {

// Objects, arrays, numbers and strings with escapes, without \u escapes,
// which zo.FromJSON does not read.
std::string make_document(size_t target) {
  std::string doc = "{\"title\":\"benchmark \\\"document\\\"\",\"items\":[";
  for (int i = 0; doc.size() < target; ++i) {
    if (i) doc += ',';
    char item[512];
    snprintf(item, sizeof item,
             "{\"id\":%d,\"name\":\"item \\\"%d\\\"\\n\",\"price\":%.2f,\"ratio\":%.6g,\"active\":%s,"
             "\"tags\":[\"red\",\"back\\\\slash\",\"tab\\there\",\"path\\/to\"],"
             "\"position\":{\"x\":%d,\"y\":%.3f,\"z\":[1,2,3,%d]},\"note\":null}",
             i, i, i * 1.25, i / 7.0, i % 2 ? "true" : "false", -i, i * 0.001, i % 100);
    doc += item;
  }
  doc += "],\"count\":1}";
  return doc;
}

void check(lua_State* L, int status) {
  if (status != 0) {
    fprintf(stderr, "json_bench: %s\n", lua_tostring(L, -1));
    exit(1);
  }
}

// Runs `code` (which sees the document as the global `doc`) repeatedly for
// at least a second; returns seconds per run.
double time_runs(lua_State* L, const char* code) {
  check(L, luaL_loadstring(L, code));
  int runs = 0;
  auto start = std::chrono::steady_clock::now();
  double elapsed = 0;
  do {
    lua_pushvalue(L, -1);
    check(L, lua_pcall(L, 0, 0, 0));
    ++runs;
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  } while (elapsed < 1.0 || runs < 3);
  lua_pop(L, 1);
  return elapsed / runs;
}

size_t global_length(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  size_t n = lua_objlen(L, -1);
  lua_pop(L, 1);
  return n;
}

void report(lua_State* L, const char* name, const char* decode, const char* encode, const char* encoded) {
  size_t doc_size = global_length(L, "doc");
  double decode_time = time_runs(L, decode);
  double encode_time = time_runs(L, encode);
  size_t out_size = global_length(L, encoded);
  printf("%-12s decode %8.1f MB/s   encode %8.1f MB/s   (%zu bytes in, %zu bytes out)\n", name,
         doc_size / decode_time / 1e6, out_size / encode_time / 1e6, doc_size, out_size);
}

}  // namespace

int main() {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  static const luaL_Reg zo[] = {{"FromJSON", zo_FromJSON}, {"ToJSON", zo_ToJSON}, {nullptr, nullptr}};
  luaL_register(L, "zo", zo);
  lua_pop(L, 1);

  std::string doc = make_document(1 << 20);
  lua_pushlstring(L, doc.data(), doc.size());
  lua_setglobal(L, "doc");
  check(L, luaL_dostring(L,
                         "local v, e = zo.FromJSON(doc) assert(v, e) value = v\n"
                         "zo_text = zo.ToJSON(value)\n"
                         "assert(#zo.FromJSON(zo_text).items == #value.items)\n"));
  report(L, "zo", "zo.FromJSON(doc)", "zo_text = zo.ToJSON(value)", "zo_text");

  check(L, luaL_dostring(L, "has_cjson, cjson = pcall(require, 'cjson')"));
  lua_getglobal(L, "has_cjson");
  bool has_cjson = lua_toboolean(L, -1);
  lua_pop(L, 1);
  if (!has_cjson) {
    printf("lua-cjson     not installed (Debian package lua-cjson)\n");
  } else {
    check(L, luaL_dostring(L, "cjson_value = cjson.decode(doc) cjson_text = cjson.encode(cjson_value)"));
    report(L, "lua-cjson", "cjson.decode(doc)", "cjson_text = cjson.encode(cjson_value)", "cjson_text");
  }
  lua_close(L);
  return 0;
}
