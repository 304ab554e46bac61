// What the debugger shows of a stopped game's Lua: frames, their variables,
// values as text, the children of tables and engine objects, and
// expressions evaluated where a frame stands. Every function leaves the
// stack as it found it unless it says it pushes, and protects every call
// into script code (a metamethod may raise).
#pragma once

#include <lua.hpp>

#include <string>
#include <vector>

// The number of levels on the stack of `L`.
int zoDebugDepth(lua_State* L);

// One variable as a debugger shows it: its name, its value as text, its
// type name, and (for the caller to register) whether it has children.
struct ZODebugValue {
  std::string name;
  std::string value;
  std::string type;
  bool has_children = false;
};
// The value at `index`, described.
ZODebugValue zoDebugDescribe(lua_State* L, int index, const std::string& name);

// The children of the value at `index` (a table's pairs sorted by key, an
// engine object's fields as scripts read them, then the fields a script
// stored on it): pushes each child's value in turn and calls `visit` with
// its name and the value on top, popping it afterwards. `start` and `count`
// page through them (count 0: all). Returns the number of children.
using ZODebugVisit = void (*)(lua_State* L, const std::string& name, void* data);
int zoDebugChildren(lua_State* L, int index, int start, int count, ZODebugVisit visit, void* data);

// Locals (visible at the frame's current line, temporaries left out, a
// shadowed name given once, by its innermost value) and upvalues of the
// function at `level`, visited as above.
void zoDebugLocals(lua_State* L, int level, ZODebugVisit visit, void* data);
void zoDebugUpvalues(lua_State* L, int level, ZODebugVisit visit, void* data);
// Pushes the environment of the function at `level` (its globals).
void zoDebugPushGlobals(lua_State* L, int level);

// Evaluates `expression` where the function at `level` stands (its locals
// and upvalues, then its globals); `statement` also accepts a statement.
// Pushes the first result (nil when there is none) and returns true, or
// returns false with *error set.
bool zoDebugEvaluate(lua_State* L, int level, const std::string& expression, bool statement, std::string* error);

// Assigns the value on top of the stack (popped) to the local or upvalue
// `name` of the function at `level`, or to the child `name` (as
// zoDebugChildren names it) of the table or object at `index`.
bool zoDebugSetLocal(lua_State* L, int level, const std::string& name, bool upvalue, std::string* error);
bool zoDebugSetChild(lua_State* L, int index, const std::string& name, std::string* error);
