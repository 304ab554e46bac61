// The script binding of engine objects: metatables and constructors built
// from the type registry, field access, references between objects, and the
// helpers every script-library entry uses.
#pragma once

#include <lua.hpp>

#include <vector>

#include "object/object.h"

// Builds the registries, one metatable per registered type (the C
// metamethods), the constructors and the global zo_function_methods for the
// hierarchy script. Called at every script-host set-up.
void zoLuaBuildMetatables(lua_State* L);
// Whether objects of the type are wrap nodes (their metamethods look down
// the wrap chain).
bool zoLuaIsWrapType(const ZOTypeDef* def);

// What a debugger shows of an engine object: the type of the object at
// `index` (null for any other value, and for a destroyed object), and the
// names of the fields scripts can read on objects of a type (its own and its
// ancestors', methods left out).
const ZOTypeDef* zoLuaObjectType(lua_State* L, int index);
void zoLuaFieldNames(const ZOTypeDef* def, std::vector<const char*>* names);
// Instances of `def` and of its descendants ("wrap" types) forward the fields
// and methods they lack to the object in their extra field "child", down a
// chain; each keeps a ZOForwardCache `cache_offset` bytes from its start (the
// hierarchy is single inheritance, so the offset holds for descendants), and
// the object in "child" (null when there is none) as a ZOObject*
// `child_offset` bytes from its start. The scene graph registers its wrap
// node, before any state is set up.
void zoLuaSetForwardingType(const ZOTypeDef* def, size_t cache_offset, size_t child_offset);
size_t zoLuaForwardCacheOffset();
size_t zoLuaForwardingChildOffset();
// Runs before an object field of the object at `owner` takes the object at
// `value` (neither nil); it raises to refuse. The scene graph refuses cycles.
void zoLuaSetAssignmentCheck(void (*check)(lua_State* L, int owner, int value));

// Finalised objects of `base` and of the types derived from it are left
// with a stand-in in their memory, which other objects' pointers may still
// reach (see zoIsDestroyed): `finalising` runs on the object before its
// destructor, `make` builds the stand-in (at most `size` bytes, which no
// type derived from `base` is smaller than) in its place afterwards. The
// scene graph registers its node, before any state is set up.
void zoLuaSetDestroyedStandIn(const ZOTypeDef* base, void (*finalising)(ZOObject*), void (*make)(void*),
                              size_t size);
// The first word of a stand-in's memory, as the fast path tests it; null
// before one is registered.
const void* zoLuaDestroyedStandInMark();

// Raises "Expecting at least %d args, got %d." when fewer than `n` arguments
// were passed; returns the number of arguments.
int zoLuaCheckNArgs(lua_State* L, int n);
// The string (or number, as text) at `index`, else raises `message`.
const char* zoLuaExpectString(lua_State* L, int index, const char* message);

// Aborts unless `size` is the size of `def`'s class: T below must be that
// class (the fast path's learned writes rely on every object of a class
// having the class's own script type).
void zoLuaCheckClassOf(const ZOTypeDef* def, size_t size);

// Creates an object of type T, the class of `def`, in a new userdata left on
// the stack.
template <class T, class... Args>
T* zoLuaNew(lua_State* L, const ZOTypeDef* def, Args&&... args) {
  zoLuaCheckClassOf(def, sizeof(T));
  return new (zoLuaAllocUserData(L, def)) T(static_cast<Args&&>(args)...);
}

// References that keep `value` alive as long as `owner` (both stack indices),
// stored in the owner's environment table.
int zoLuaAddRef(lua_State* L, int owner, int value);
void zoLuaGetRef(lua_State* L, int owner, int ref);
void zoLuaDelRef(lua_State* L, int owner, int ref);
void zoLuaAddNamedRef(lua_State* L, int owner, int value, const char* name);
void zoLuaGetNamedRef(lua_State* L, int owner, const char* name);

// Pushes the first object down the wrap chain of the object at `object`
// (itself, its child, the child's child ...) that has a data field `name`;
// nil if none, or if the object is not of type `def`.
void zoLuaFindFieldOwner(lua_State* L, int object, const char* name, const ZOTypeDef* def);
// The accessors of the data field `name` of the object at `object` when it is
// a float (an int) field; both null otherwise.
void zoLuaGetFloatGetterAndSetter(lua_State* L, int object, const char* name,
                                  float (**getter)(ZOObject*), void (**setter)(ZOObject*, float));
void zoLuaGetIntGetterAndSetter(lua_State* L, int object, const char* name,
                                int (**getter)(ZOObject*), void (**setter)(ZOObject*, int));
