#include "host/module_cache.h"

#include <cstdint>
#include <cstdlib>
#include <map>

#include "base/resource.h"
#include "base/util.h"
#include "host/sha1.h"
#include "object/binding.h"

namespace {

std::map<std::string, std::string>& cache() {
  static std::map<std::string, std::string> modules;
  return modules;
}

// The digest of the listed modules as they were read at the last set-up:
// each present module's path, a zero byte, its length as 8 little-endian
// bytes and its text. A module that is changed, added or missing changes it,
// and with it every result of zo.Secret.
unsigned char g_integrity[ZOSha1::kDigestSize];

}  // namespace

void zoLuaCacheAdd(const char* path, const std::string& text) { cache()[path] = text; }

const std::string* zoLuaReadCache(const char* path) {
  auto found = cache().find(path);
  return found == cache().end() ? nullptr : &found->second;
}

void zoLuaFillModuleCache(const char* const* modules) {
  ZOSha1 integrity;
  for (; *modules && **modules; ++modules) {
    std::string path = zoResourcePath(*modules, ".lua");
    int size = 0;
    char* text = zoReadTextResource(path.c_str(), &size);
    if (!text) {
      zoLog("Unable to read %s", path.c_str());
      continue;
    }
    zoLuaCacheAdd(path.c_str(), std::string(text, size));
    unsigned char length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(static_cast<uint64_t>(size) >> (8 * i));
    integrity.update(path.c_str(), path.size() + 1);
    integrity.update(length, sizeof length);
    integrity.update(text, size);
    free(text);
  }
  integrity.finish(g_integrity);
}

int zo_Secret(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  size_t length = 0;
  if (!lua_isstring(L, 1)) return luaL_error(L, "Expecting a string");
  const char* text = lua_tolstring(L, 1, &length);
  ZOSha1 sha1;
  sha1.update(g_integrity, sizeof g_integrity);
  sha1.update(text, length);
  unsigned char digest[ZOSha1::kDigestSize];
  sha1.finish(digest);
  lua_pushstring(L, zoHexDigest(digest).c_str());
  return 1;
}

ZO_FUNCTION(Secret, zo_Secret);
