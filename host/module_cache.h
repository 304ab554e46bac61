// The module cache: source text of the game's own script modules, read at
// every set-up of the script host so that `import` need not read their
// files. Also the integrity state those modules give, and zo.Secret, which
// digests a text together with it.
#pragma once

#include <lua.hpp>

#include <string>

// The game's modules (names as `import` takes them), ended by an empty name.
// Set when the engine is built for a game; empty otherwise.
extern const char* const zo_app_modules[];

// Stores copies; a path already present gets the new text. The cache lives
// for the whole process: resets of the script host do not clear it.
void zoLuaCacheAdd(const char* path, const std::string& text);
// The text cached under exactly `path`, or null. The cache keeps ownership;
// the pointer is valid until the next zoLuaCacheAdd of that path.
const std::string* zoLuaReadCache(const char* path);

// Reads every listed module into the cache (a missing one is logged and
// skipped) and sets the integrity state from what was read. Never stops the
// engine. Called first at every set-up of the script host.
void zoLuaFillModuleCache(const char* const* modules);

// zo.Secret(text): 40 lower-case hexadecimal digits, the SHA-1 digest of the
// integrity state followed by the text.
int zo_Secret(lua_State* L);
