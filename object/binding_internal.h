// What the binding's own files share: object/binding.cpp (type tests,
// finalising, references), object/field_values.cpp (declared fields),
// object/metamethods.cpp (__index and __newindex, wrap forwarding) and
// object/metatables.cpp (building metatables and constructors). Nothing
// outside object/ includes this; the engine's view is object/binding.h.
#pragma once

#include <lua.hpp>

#include <vector>

#include "object/object.h"

namespace zobind {

// An object whose finaliser has run: its memory stays with its userdata
// until the collector frees it, but no longer holds an object.
bool destroyed(const void* memory);
// The object at 1 of a metamethod whose type's metatable is at `mt`: raises
// the type error for any other value (scripts reach metamethods through
// getmetatable) and the destroyed error for a finalised object.
ZOObject* receiver(lua_State* L, int mt);
// The field that the metatable entry at `entry` stands for, or null when the
// entry is no field (a light userdata a script put there, say).
const ZOFieldInfo* field_entry(lua_State* L, int entry);
// Raises the type error unless the object at `obj` has the field `info`: a
// script may copy one type's field entry into another type's metatable,
// whose objects the field's accessors must never see. `position`: the
// object's argument position, 0 for an object down a wrap chain.
void check_field_owner(lua_State* L, int obj, const ZOFieldInfo* info, int position);
// The chain from a type through its ancestors, nearest first.
std::vector<int> ancestry(int type_index);
// Lets the type tests know the metatable of every type of this state.
void know_metatables(lua_State* L, int count);
// __gc of every engine type.
int finalise(lua_State* L);

// Fields whose value lives in the object alone: reading and writing them
// needs neither the object's userdata nor its metatable.
inline bool is_plain(const ZOFieldInfo* info) {
  return info->kind == ZO_KIND_FLOAT || info->kind == ZO_KIND_INT || info->kind == ZO_KIND_BOOL ||
         info->kind == ZO_KIND_STRING;
}
void push_plain_field(lua_State* L, ZOObject* o, const ZOFieldInfo* info);
// Sets a plain field from the value at `value`, the field's name at `key`;
// `arg`: the value's argument position for error messages, when it is not
// `value` itself.
void set_plain_field(lua_State* L, ZOObject* o, const ZOFieldInfo* info, int key, int value, int arg = 0);
// Pushes the value of a data field of the object at `obj`, whose metatable
// is at `mt`, the field's name at `key`.
void push_field(lua_State* L, int obj, int mt, const ZOFieldInfo* info, int key);
void set_field(lua_State* L, int obj, int mt, const ZOFieldInfo* info, int key, int value, int arg = 0);

// Whether the value at `index` is a wrap node.
bool is_wrap(lua_State* L, int index);
// Pushes the wrap node's child if it has one, else returns false.
bool push_child(lua_State* L, int wrap);
// An entry stored in the environment table of the object at `index` is now
// found before its wrap chain: the node forgets where names were found.
void forget_forwards_of(lua_State* L, int index);
// __index and __newindex, with the type's metatable as upvalue 1; `wrap`
// says whether the type is a wrap node.
template <bool wrap>
int index_func(lua_State* L);
template <bool wrap>
int newindex_func(lua_State* L);

}  // namespace zobind
