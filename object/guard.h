// Engine functions that scripts call never let a C++ exception into Lua.
// Either VM catches an exception it did not raise itself, but keeps nothing
// of it: PUC Lua built as C++ leaves whatever value sat on the stack (usually
// the called function) as the error, without calling the message handler,
// and LuaJIT gives the bare text "C++ exception". Wrapped
// in zoLuaGuarded (or called through zoLuaCallCatching), a failed
// allocation becomes the Lua error "not enough memory" (the text of Lua's
// own allocation failures) and any other standard exception an error with
// its what() text, raised on the state that made the call, so that message
// handlers, tracebacks and coroutines see it like any other error.
//
//   lua_pushcfunction(L, zoLuaGuarded<zo_Mesh_Merge>);
#pragma once

#include <lua.hpp>

#include <cstring>
#include <exception>
#include <new>

// Calls `f`, turning a standard exception that leaves it into a Lua error.
inline int zoLuaCallCatching(lua_State* L, lua_CFunction f) {
  // The message is copied out and raised only after the handler has ended,
  // since raising is itself a throw. Lua's own errors are no standard
  // exceptions and pass through untouched.
  char what[200];
  bool allocation = false;
  try {
    return f(L);
  } catch (const std::bad_alloc&) {
    allocation = true;
  } catch (const std::exception& e) {
    std::strncpy(what, e.what(), sizeof what - 1);
    what[sizeof what - 1] = '\0';
  }
  if (allocation) return luaL_error(L, "not enough memory");
  return luaL_error(L, "%s", what);
}

template <lua_CFunction F>
int zoLuaGuarded(lua_State* L) {
  return zoLuaCallCatching(L, F);
}
