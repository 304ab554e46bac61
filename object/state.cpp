#include "object/state.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/util.h"
#include "object/lua_state.h"
#include "object/object.h"
#include "object/store.h"

namespace {

enum PickleTag : unsigned char { TAG_NIL = 0, TAG_NUMBER = 1, TAG_BOOLEAN = 2, TAG_STRING = 3, TAG_TABLE = 4 };

const char* const kStateKey = "zostate";

// The tables being written, outermost first: a table met again on this path
// contains itself. A table reached twice by separate paths is no cycle and
// is written at each occurrence.
struct PickleWalk {
  ZOPickler* pickler;
  std::vector<const void*> path;
  // Where the walk is, for messages: the root's name, and the stack
  // positions of the keys of the entries entered, outermost first. The text
  // is only built when something is refused.
  const char* root;
  std::vector<int> keys;
};

// The entry's key at `index` as a step of a path.
std::string path_step(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TSTRING) {
    const char* key = lua_tostring(L, index);
    bool name = (isalpha(static_cast<unsigned char>(*key)) || *key == '_');
    for (const char* c = key; *c && name; ++c) name = isalnum(static_cast<unsigned char>(*c)) || *c == '_';
    if (name) return std::string(".") + key;
    return std::string("[\"") + key + "\"]";
  }
  if (lua_type(L, index) == LUA_TNUMBER) {
    char number[32];
    snprintf(number, sizeof number, "[%.14g]", lua_tonumber(L, index));
    return number;
  }
  return std::string("[") + luaL_typename(L, index) + "]";
}

std::string where(lua_State* L, const PickleWalk& walk) {
  std::string text = walk.root;
  for (int key : walk.keys) text += path_step(L, key);
  return text;
}

bool on_path(const PickleWalk& walk, const void* table) {
  for (const void* t : walk.path)
    if (t == table) return true;
  return false;
}

// True, after logging why, when the value at `index` cannot be pickled at
// this point of the walk.
bool refuse(lua_State* L, int index, const PickleWalk& walk) {
  int type = lua_type(L, index);
  switch (type) {
    case LUA_TNIL:
    case LUA_TBOOLEAN:
    case LUA_TNUMBER:
    case LUA_TSTRING:
      return false;
    case LUA_TTABLE:
      if (on_path(walk, lua_topointer(L, index))) {
        zoLog("Error: Table contains itself; the repeated reference at %s is not pickled", where(L, walk).c_str());
        return true;
      }
      if (static_cast<int>(walk.path.size()) >= kMaxPickleDepth) {
        zoLog("Error: Tables nested deeper than %d levels are not pickled", kMaxPickleDepth);
        return true;
      }
      return false;
    default:
      zoLog("Error: Unsupported pickle type: %d (%s at %s is not pickled)", type, lua_typename(L, type),
            where(L, walk).c_str());
      return true;
  }
}

void write_value(lua_State* L, PickleWalk& walk) {
  ZOPickler* p = walk.pickler;
  if (refuse(L, -1, walk)) {
    p->writeByte(TAG_NIL);
    return;
  }
  switch (lua_type(L, -1)) {
    case LUA_TBOOLEAN:
      p->writeByte(TAG_BOOLEAN);
      p->writeBool(lua_toboolean(L, -1));
      return;
    case LUA_TNUMBER:
      p->writeByte(TAG_NUMBER);
      p->writeDouble(lua_tonumber(L, -1));
      return;
    case LUA_TSTRING:
      p->writeByte(TAG_STRING);
      p->writeString(lua_tostring(L, -1));
      return;
    case LUA_TTABLE:
      break;
    default:
      p->writeByte(TAG_NIL);
      return;
  }
  luaL_checkstack(L, 3, "pickling nested tables");
  p->writeByte(TAG_TABLE);
  walk.path.push_back(lua_topointer(L, -1));
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    // Stack: table, key, value. A key that cannot be written would end the
    // table early on reading, so its entry is left out whole.
    walk.keys.push_back(lua_gettop(L) - 1);
    if (!refuse(L, -2, walk)) {
      lua_pushvalue(L, -2);
      write_value(L, walk);
      lua_pop(L, 1);
      write_value(L, walk);
    }
    walk.keys.pop_back();
    lua_pop(L, 1);
  }
  walk.path.pop_back();
  p->writeByte(TAG_NIL);
}

void read_value(lua_State* L, ZOUnpickler* u, int depth) {
  unsigned char tag = u->readByte();
  switch (tag) {
    case TAG_NIL:
      lua_pushnil(L);
      return;
    case TAG_NUMBER: {
      double value = u->readDouble();
      if (u->overrun)
        lua_pushnil(L);
      else
        lua_pushnumber(L, value);
      return;
    }
    case TAG_BOOLEAN: {
      bool value = u->readBool();
      if (u->overrun)
        lua_pushnil(L);
      else
        lua_pushboolean(L, value);
      return;
    }
    case TAG_STRING: {
      std::string text = u->readString();
      if (u->overrun)
        lua_pushnil(L);
      else
        lua_pushlstring(L, text.data(), text.size());
      return;
    }
    case TAG_TABLE:
      break;
    default:
      zoLog("Error: Unexpected type while unpickling: %d", tag);
      lua_pushnil(L);
      return;
  }
  if (depth >= kMaxPickleDepth) {
    zoLog("Error: Pickle nests tables deeper than %d levels; the rest is not read", kMaxPickleDepth);
    u->abandon();
    lua_pushnil(L);
    return;
  }
  luaL_checkstack(L, 3, "unpickling nested tables");
  lua_newtable(L);
  for (;;) {
    read_value(L, u, depth + 1);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      break;
    }
    read_value(L, u, depth + 1);
    // Only a damaged pickle holds a NaN key; Lua refuses to store one.
    if (lua_type(L, -2) == LUA_TNUMBER && std::isnan(lua_tonumber(L, -2))) {
      zoLog("Error: Unexpected NaN table key while unpickling");
      lua_pop(L, 2);
      continue;
    }
    lua_settable(L, -3);
  }
}

std::unique_ptr<ZOPickler> pickle_state(lua_State* L) {
  auto pickler = std::make_unique<ZOPickler>();
  lua_getglobal(L, "zo");
  if (lua_istable(L, -1))
    lua_getfield(L, -1, "state");
  else
    lua_pushnil(L);
  pickle_value(L, pickler.get(), "zo.state");
  lua_pop(L, 2);
  return pickler;
}

void unpickle_state(lua_State* L, ZOUnpickler* unpickler) {
  const int top = lua_gettop(L);
  lua_getglobal(L, "zo");
  if (unpickler)
    unpickle_value(L, unpickler);
  else
    lua_pushnil(L);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
  }
  if (lua_istable(L, -2)) lua_setfield(L, -2, "state");
  lua_settop(L, top);
}

// Whether zo.state holds anything: a game that never restored or set it has
// nothing to save, and an automatic save must not replace its last save.
bool has_state(lua_State* L) {
  lua_getglobal(L, "zo");
  bool has = lua_istable(L, -1);
  if (has) {
    lua_getfield(L, -1, "state");
    has = !lua_isnil(L, -1);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return has;
}

void save_state(lua_State* L) { zoStorePickledData(kStateKey, pickle_state(L).get()); }

void restore_state(lua_State* L) { unpickle_state(L, zoRetrievePickledData(kStateKey).get()); }

}  // namespace

void pickle_value(lua_State* L, ZOPickler* pickler, const char* name) {
  PickleWalk walk{pickler, {}, name, {}};
  write_value(L, walk);
}

void unpickle_value(lua_State* L, ZOUnpickler* unpickler) { read_value(L, unpickler, 0); }

std::unique_ptr<ZOPickler> zoLuaPickleState() {
  lua_State* L = zoLuaState();
  return L ? pickle_state(L) : nullptr;
}

void zoLuaUnpickleState(ZOUnpickler* unpickler) {
  if (lua_State* L = zoLuaState()) unpickle_state(L, unpickler);
}

void zoSaveState() {
  lua_State* L = zoLuaState();
  if (L && has_state(L)) save_state(L);
}

void zoRestoreState() {
  if (lua_State* L = zoLuaState()) restore_state(L);
}

// The script entries work on the calling thread's stack, which is not the
// main one inside a coroutine.
int zo_SaveState(lua_State* L) {
  save_state(L);
  return 0;
}

int zo_RestoreState(lua_State* L) {
  restore_state(L);
  return 0;
}

ZO_FUNCTION(SaveState, zo_SaveState);
ZO_FUNCTION(RestoreState, zo_RestoreState);
