/*
 * Reads and changes the values of a stopped Lua state for display: the variables of a stack frame,
 * the children of tables and engine objects, and expressions evaluated as if inside a frame. The
 * listing functions push one value at a time, call the visitor with it on top of the stack and pop
 * it themselves, so a visitor must leave the stack as it found it. The setters take the new value
 * from the top of the stack and remove it whether they succeed or not. Reads and writes that can
 * run metamethods go through lua_pcall, so that an error in them comes back as text.
 */
#include "debug/lua_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "object/binding.h"

namespace {

// Longest string shown whole.
constexpr size_t kMaxShownString = 500;
// Children listed when no page is asked for.
constexpr int kMaxChildren = 1000;

// Tells whether a key can be shown bare. A keyword cannot: the key `end` is shown as ["end"],
// since t.end is not valid Lua.
bool is_identifier(const std::string& s) {
  static const char* const keywords[] = {"and", "break", "do", "else", "elseif", "end", "false", "for",
                                         "function", "if", "in", "local", "nil", "not", "or", "repeat",
                                         "return", "then", "true", "until", "while"};
  if (s.empty() || isdigit(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  for (const char* k : keywords)
    if (s == k) return false;
  return true;
}

// The limit counts source bytes, not the escapes added to them. A longer string gets its ellipsis
// after the closing quote, which sets it apart from a string that really ends in one.
std::string quoted(const char* text, size_t length) {
  std::string out = "\"";
  for (size_t i = 0; i < length && i < kMaxShownString; ++i) {
    char c = text[i];
    if (c == '"' || c == '\\') out += '\\', out += c;
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\%d", c);
      out += buf;
    } else {
      out += c;
    }
  }
  out += length > kMaxShownString ? "\"…" : "\"";
  return out;
}

std::string number_text(lua_Number n) {
  char buf[64];
  snprintf(buf, sizeof buf, LUA_NUMBER_FMT, n);
  return buf;
}

// How a key is written as a child's name: `name`, [1], ["not a name"].
std::string key_name(lua_State* L, int index) {
  // The branch goes by the real type because lua_tolstring would turn a number key into a string
  // in its stack slot, and zoDebugChildren uses that same slot for its lookup right afterwards.
  switch (lua_type(L, index)) {
    case LUA_TSTRING: {
      size_t length;
      const char* s = lua_tolstring(L, index, &length);
      std::string key(s, length);
      return is_identifier(key) ? key : "[" + quoted(s, length) + "]";
    }
    case LUA_TNUMBER:
      return "[" + number_text(lua_tonumber(L, index)) + "]";
    case LUA_TBOOLEAN:
      return lua_toboolean(L, index) ? "[true]" : "[false]";
    default:
      return "[" + zoDebugDescribe(L, index, "").value + "]";
  }
}

// Sort order of keys: numbers by value, then strings, then the rest.
struct Key {
  // 0 for numbers, 1 for strings, 2 for other keys; it decides which of the next two fields is
  // compared.
  int rank;
  double number;
  std::string text;
  int ref;  // the key itself, in the scratch table
};

// Runs under lua_pcall with the object at 1 and the key at 2, so an error in __index ends at that
// call and does not unwind through the debugger's frames.
int protected_get(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}

// The writing counterpart, with the new value at 3; an error in __newindex is caught the same way.
int protected_set(lua_State* L) {
  lua_settable(L, 1);
  return 0;
}

// Pushes t[k] for the table or object at `index` and the key on top (popped),
// through its metamethods but protected: an error gives its message as the
// value.
void get_protected(lua_State* L, int index) {
  // A negative index is counted as if the key were not pushed yet: with the key on top, -1 means
  // the slot just below it. It is made absolute first because the pushes that follow would shift
  // it.
  index = index < 0 ? lua_gettop(L) + index : index;
  lua_pushcfunction(L, protected_get);
  lua_pushvalue(L, index);
  lua_pushvalue(L, -3);
  if (lua_pcall(L, 2, 1, 0) != 0) {
    const char* message = lua_tostring(L, -1);
    lua_pushfstring(L, "(error: %s)", message ? message : "?");
    lua_remove(L, -2);
  }
  lua_remove(L, -2);
}

// Passes the page's fields to the visitor, but counts all of them in *count_out, which the caller
// needs to page on into the stored fields. `index` must be absolute, since values are pushed while
// it is in use.
void visit_engine_object(lua_State* L, int index, std::vector<std::string>* names, int* count_out,
                         int start, int count, ZODebugVisit visit, void* data) {
  const ZOTypeDef* type = zoLuaObjectType(L, index);
  std::vector<const char*> fields;
  if (type) zoLuaFieldNames(type, &fields);
  // The names are compared as text, not as pointers. Sorting has to come first because std::unique
  // drops only neighbouring duplicates; it also gives a field the same position in each page
  // request.
  std::sort(fields.begin(), fields.end(), [](const char* a, const char* b) { return strcmp(a, b) < 0; });
  fields.erase(std::unique(fields.begin(), fields.end(), [](const char* a, const char* b) { return strcmp(a, b) == 0; }),
               fields.end());
  int n = 0;
  for (const char* f : fields) {
    if (n >= start && (count == 0 || n < start + count)) {
      lua_pushstring(L, f);
      get_protected(L, index);
      visit(L, f, data);
      lua_pop(L, 1);
    }
    names->push_back(f);
    ++n;
  }
  *count_out = n;
}

}  // namespace

// Levels count from 0 at the innermost call, so the first level that does not exist equals the
// number of frames.
int zoDebugDepth(lua_State* L) {
  lua_Debug ar;
  int level = 0;
  while (lua_getstack(L, level, &ar)) ++level;
  return level;
}

ZODebugValue zoDebugDescribe(lua_State* L, int index, const std::string& name) {
  ZODebugValue v;
  v.name = name;
  int type = lua_type(L, index);
  v.type = lua_typename(L, type);
  switch (type) {
    case LUA_TNIL:
      v.value = "nil";
      break;
    case LUA_TBOOLEAN:
      v.value = lua_toboolean(L, index) ? "true" : "false";
      break;
    case LUA_TNUMBER:
      v.value = number_text(lua_tonumber(L, index));
      break;
    case LUA_TSTRING: {
      size_t length;
      const char* s = lua_tolstring(L, index, &length);
      v.value = quoted(s, length);
      break;
    }
    case LUA_TTABLE: {
      char buf[64];
      // lua_objlen ignores metamethods, so describing a table runs none of the game's code. A
      // table with named keys alone has length 0 and is shown without a count.
      size_t n = lua_objlen(L, index);
      if (n > 0)
        snprintf(buf, sizeof buf, "table: %p [%zu]", lua_topointer(L, index), n);
      else
        snprintf(buf, sizeof buf, "table: %p", lua_topointer(L, index));
      v.value = buf;
      v.has_children = true;
      break;
    }
    case LUA_TFUNCTION: {
      lua_Debug ar;
      // The ">" form of lua_getinfo takes the function off the stack, so it is given a copy and
      // the caller's value stays in place.
      lua_pushvalue(L, index);
      lua_getinfo(L, ">S", &ar);
      char buf[300];
      if (ar.what && strcmp(ar.what, "C") == 0)
        snprintf(buf, sizeof buf, "function: builtin %p", lua_topointer(L, index));
      else
        snprintf(buf, sizeof buf, "function: %s:%d", ar.short_src, ar.linedefined);
      v.value = buf;
      break;
    }
    case LUA_TUSERDATA: {
      char buf[160];
      const ZOTypeDef* def = zoLuaObjectType(L, index);
      snprintf(buf, sizeof buf, "%s: %p", def ? def->lua_name : "userdata", lua_topointer(L, index));
      v.value = buf;
      if (def) v.type = def->lua_name;
      // Userdata without an engine type has no field list to show, so it is not offered for
      // expansion.
      v.has_children = def != nullptr;
      break;
    }
    default: {
      char buf[64];
      snprintf(buf, sizeof buf, "%s: %p", v.type.c_str(), lua_topointer(L, index));
      v.value = buf;
    }
  }
  return v;
}

// For a table, lists the sorted keys; for an engine object, the fields of its type and then those
// stored on it, as one sequence that `start` and `count` cut through. The stack is restored to
// `top` at the end, which also drops the scratch table.
int zoDebugChildren(lua_State* L, int index, int start, int count, ZODebugVisit visit, void* data) {
  lua_checkstack(L, 20);
  index = index < 0 ? lua_gettop(L) + index + 1 : index;
  const int top = lua_gettop(L);
  if (count == 0) count = kMaxChildren;
  int total = 0;
  if (lua_type(L, index) == LUA_TUSERDATA) {
    std::vector<std::string> names;
    visit_engine_object(L, index, &names, &total, start, count, visit, data);
    // Then the fields the game stored on the object itself.
    lua_getfenv(L, index);
    if (!lua_istable(L, -1)) {
      lua_settop(L, top);
      return total;
    }
    index = lua_gettop(L);
    // The page goes on past the type's fields into the stored ones.
    const int fields_shown = std::max(0, std::min(total, start + count) - start);
    start = std::max(0, start - total);
    count -= fields_shown;
    if (count <= 0) {
      lua_settop(L, top);
      return total;
    }
  } else if (!lua_istable(L, index)) {
    return 0;
  }
  // A table's keys, sorted, kept alive in a scratch table while listed.
  std::vector<Key> keys;
  lua_newtable(L);
  const int scratch = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, index)) {
    // Drops the value and leaves the key, which the next lua_next needs unchanged; hence the
    // lua_type tests below before any conversion. The walk ends before the visitor first runs, so
    // a visitor cannot disturb it.
    lua_pop(L, 1);
    Key k{2, 0, "", static_cast<int>(keys.size()) + 1};
    if (lua_type(L, -1) == LUA_TNUMBER) {
      k.rank = 0;
      k.number = lua_tonumber(L, -1);
    } else if (lua_type(L, -1) == LUA_TSTRING) {
      k.rank = 1;
      size_t length;
      const char* s = lua_tolstring(L, -1, &length);
      k.text.assign(s, length);
    }
    lua_pushvalue(L, -1);
    lua_rawseti(L, scratch, k.ref);
    keys.push_back(k);
  }
  // Keys 10, "b", true, 2, "a" come out as 2, 10, "a", "b", true. Keys of rank 2 compare as equal,
  // and the stable sort leaves them in the order lua_next gave.
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.rank == 0) return a.number < b.number;
    return a.rank == 1 && a.text < b.text;
  });
  int shown = 0;
  for (int i = start; i < static_cast<int>(keys.size()) && shown < count; ++i, ++shown) {
    lua_rawgeti(L, scratch, keys[i].ref);
    std::string name = key_name(L, -1);
    // Swaps the key on top for its value without metamethods, so the entry shown is the one the
    // table itself holds.
    lua_rawget(L, index);
    visit(L, name, data);
    lua_pop(L, 1);
  }
  total += static_cast<int>(keys.size());
  lua_settop(L, top);
  return total;
}

// Works in two passes so that a shadowed name appears once: with x in slots 1 and 3, `order` holds
// x once and `last` points to 3, the value the code sees. A level that does not exist lists
// nothing.
void zoDebugLocals(lua_State* L, int level, ZODebugVisit visit, void* data) {
  lua_Debug ar;
  if (!lua_getstack(L, level, &ar)) return;
  lua_checkstack(L, 10);
  // The innermost local of each name: the last one in slot order.
  std::map<std::string, int> last;
  std::vector<std::string> order;
  for (int i = 1;; ++i) {
    const char* name = lua_getlocal(L, &ar, i);
    if (!name) break;
    lua_pop(L, 1);
    // Lua gives its internal slots, such as loop counters and temporaries, names that start with a
    // parenthesis; they are no variables of the script.
    if (name[0] == '(') continue;
    if (!last.count(name)) order.push_back(name);
    last[name] = i;
  }
  for (const std::string& name : order) {
    lua_getlocal(L, &ar, last[name]);
    visit(L, name, data);
    lua_pop(L, 1);
  }
}

void zoDebugUpvalues(lua_State* L, int level, ZODebugVisit visit, void* data) {
  lua_Debug ar;
  if (!lua_getstack(L, level, &ar)) return;
  lua_checkstack(L, 10);
  lua_getinfo(L, "f", &ar);
  for (int i = 1;; ++i) {
    const char* name = lua_getupvalue(L, -1, i);
    if (!name) break;
    // The upvalues of C functions have an empty name, so they are listed as "?".
    visit(L, *name ? name : "?", data);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

// Pushes exactly one table on each path: the environment of the frame's function or, failing that,
// the state's globals.
void zoDebugPushGlobals(lua_State* L, int level) {
  lua_Debug ar;
  if (lua_getstack(L, level, &ar)) {
    lua_getinfo(L, "f", &ar);
    lua_getfenv(L, -1);
    lua_remove(L, -2);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
  }
  lua_pushvalue(L, LUA_GLOBALSINDEX);
}

namespace {

void store_into(lua_State* L, const std::string& name, void* data) {
  // lua_setfield pops what it stores, while the visitor's caller still pops the original, so a
  // copy is stored.
  lua_pushvalue(L, -1);
  lua_setfield(L, *static_cast<int*>(data), name.c_str());
}

}  // namespace

// On success leaves one result on the stack for the caller to pop; on failure the stack is as
// before. "x + 1" compiles behind "return ". "x = 1" does not, so with `statement` set it is
// compiled again as it stands, and its result is nil.
bool zoDebugEvaluate(lua_State* L, int level, const std::string& expression, bool statement, std::string* error) {
  lua_checkstack(L, 20);
  const int top = lua_gettop(L);
  const std::string as_expression = "return " + expression;
  int status = luaL_loadbuffer(L, as_expression.data(), as_expression.size(), "=(evaluate)");
  if (status != 0 && statement) {
    lua_pop(L, 1);
    status = luaL_loadbuffer(L, expression.data(), expression.size(), "=(evaluate)");
  }
  if (status != 0) {
    *error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "cannot compile";
    lua_settop(L, top);
    return false;
  }
  // The environment: the frame's upvalues, then its locals over them, and
  // its globals behind both (reads fall through, writes go there).
  lua_newtable(L);
  int env = lua_gettop(L);
  // Upvalues go in first so that a local of the same name overwrites them, as scoping demands.
  // These are copies; zoDebugSetLocal is what changes the frame's own variable.
  zoDebugUpvalues(L, level, store_into, &env);
  zoDebugLocals(L, level, store_into, &env);
  lua_newtable(L);
  zoDebugPushGlobals(L, level);
  // The same globals table serves as __index and __newindex. It is pushed twice because each
  // lua_setfield pops one.
  lua_pushvalue(L, -1);
  lua_setfield(L, -3, "__index");
  lua_setfield(L, -2, "__newindex");
  lua_setmetatable(L, env);
  lua_setfenv(L, -2);
  if (lua_pcall(L, 0, 1, 0) != 0) {
    *error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error (not a string)";
    lua_settop(L, top);
    return false;
  }
  return true;
}

// Expects the new value on top of the stack and removes it on every path, including the failing
// ones.
bool zoDebugSetLocal(lua_State* L, int level, const std::string& name, bool upvalue, std::string* error) {
  lua_Debug ar;
  if (!lua_getstack(L, level, &ar)) {
    lua_pop(L, 1);
    *error = "no such frame";
    return false;
  }
  if (upvalue) {
    lua_getinfo(L, "f", &ar);
    for (int i = 1;; ++i) {
      const char* n = lua_getupvalue(L, -1, i);
      if (!n) break;
      lua_pop(L, 1);
      if (name == n) {
        // The stack holds the value and then the function. The copy is used up by lua_setupvalue,
        // and the two originals are popped after it.
        lua_pushvalue(L, -2);
        lua_setupvalue(L, -2, i);
        lua_pop(L, 2);
        return true;
      }
    }
    lua_pop(L, 2);
  } else {
    int found = 0;
    for (int i = 1;; ++i) {
      const char* n = lua_getlocal(L, &ar, i);
      if (!n) break;
      lua_pop(L, 1);
      // Keeps searching after a match so that the last slot wins, the same variable zoDebugLocals
      // shows under this name.
      if (name == n) found = i;
    }
    if (found) {
      lua_setlocal(L, &ar, found);
      return true;
    }
    lua_pop(L, 1);
  }
  *error = "no variable named " + name;
  return false;
}

// Takes the names that zoDebugChildren gives out. The stack is cut to top - 1 on each way out, so
// the new value is gone after a failure too.
bool zoDebugSetChild(lua_State* L, int index, const std::string& name, std::string* error) {
  index = index < 0 ? lua_gettop(L) + index + 1 : index;
  const int top = lua_gettop(L);  // the value is on top
  lua_checkstack(L, 10);
  lua_pushcfunction(L, protected_set);
  lua_pushvalue(L, index);
  if (lua_type(L, index) == LUA_TUSERDATA || name.empty() || name[0] != '[') {
    lua_pushstring(L, name.c_str());
  } else {
    // "[key]": the key as Lua writes it.
    const std::string chunk = "return " + name.substr(1, name.size() - 2);
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=(key)") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
      *error = "cannot read the key " + name;
      lua_settop(L, top - 1);
      return false;
    }
  }
  lua_pushvalue(L, top);
  if (lua_pcall(L, 3, 0, 0) != 0) {
    *error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error";
    lua_settop(L, top - 1);
    return false;
  }
  lua_settop(L, top - 1);
  return true;
}
