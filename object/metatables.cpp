// Building every engine type's metatable (its fields, methods, enum names,
// positional constructor arguments and the C metamethods) and the default
// constructors, once per script state.
#include <cstring>
#include <string>
#include <vector>

#include "object/binding.h"
#include "object/binding_internal.h"

using namespace zobind;


// Fills one table in both directions: value + 1 to name, and name to value. An entry named "a"
// with value 0 gives t[1] = "a" and t.a = 0. push_field reads by number with the same + 1, and
// set_field looks up names only. The list ends at a null name, and a null list gives an empty
// table.
static void push_enum_table(lua_State* L, const ZOEnumVal* vals) {
  lua_newtable(L);
  for (const ZOEnumVal* v = vals; v && v->name; ++v) {
    lua_pushstring(L, v->name);
    lua_rawseti(L, -2, v->value + 1);
    lua_pushinteger(L, v->value);
    lua_setfield(L, -2, v->name);
  }
}

static void build_metatable(lua_State* L, int type_index) {
  const ZOTypeDef* def = zoTypeDefAt(type_index);
  std::vector<int> chain = ancestry(type_index);
  lua_newtable(L);
  int mt = lua_gettop(L);
  const bool wrap = zoLuaIsWrapType(def);
  // The metatable is its own closures' upvalue, so index_func and newindex_func look names up in
  // it without fetching it from the receiver.
  lua_pushvalue(L, mt);
  lua_pushcclosure(L, wrap ? index_func<true> : index_func<false>, 1);
  lua_setfield(L, mt, "__index");
  lua_pushvalue(L, mt);
  lua_pushcclosure(L, wrap ? newindex_func<true> : newindex_func<false>, 1);
  lua_setfield(L, mt, "__newindex");
  lua_pushcfunction(L, finalise);
  lua_setfield(L, mt, "__gc");
  lua_pushstring(L, def->lua_name);
  lua_setfield(L, mt, "type");

  lua_newtable(L);
  for (int t : chain) {
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, zoTypeDefAt(t)->lua_name);
  }
  lua_setfield(L, mt, "is");
  // Type addresses as keys cannot clash with the field and method names stored in the same table.
  for (int t : chain) {
    lua_pushlightuserdata(L, const_cast<ZOTypeDef*>(zoTypeDefAt(t)));
    lua_pushboolean(L, 1);
    lua_rawset(L, mt);
  }

  std::vector<const char*> positional;
  std::vector<std::pair<const ZOFieldInfo*, const ZOEnumVal*>> enums;
  const int nfields = zoNumFieldDefs();
  for (int t : chain) {
    const char* class_name = zoTypeDefAt(t)->name;
    std::vector<const char*> own;
    for (int i = 0; i < nfields; ++i) {
      const ZOFieldDef* f = zoFieldDef(i);
      if (strcmp(f->type_name, class_name) != 0) continue;
      // The chain runs from the type itself outwards, so the first declaration of a name wins.
      // Names set above, such as "type" and "is", count as taken too.
      lua_getfield(L, mt, f->field_name);
      bool taken = !lua_isnil(L, -1);
      lua_pop(L, 1);
      if (taken) continue;  // a nearer type declared this name
      // The Lua type of the entry tells the two apart later: index_func returns a function as it
      // is, but reads a light userdata as a field of the object.
      if (f->kind == ZO_KIND_METHOD)
        lua_pushcfunction(L, f->getter.method);
      else
        lua_pushlightuserdata(L, zoFieldInfo(i));
      lua_setfield(L, mt, f->field_name);
      if (f->kind == ZO_KIND_ENUM) enums.emplace_back(zoFieldInfo(i), f->enum_vals);
      if (f->kind != ZO_KIND_METHOD && f->setter.any && f->ctor_arg) own.push_back(f->field_name);
    }
    // Each farther ancestor goes in front, so inherited arguments come first: a type with own {c}
    // and a parent with {a, b} ends with {a, b, c}, stored as mt[1] to mt[3].
    positional.insert(positional.begin(), own.begin(), own.end());
  }
  for (size_t i = 0; i < positional.size(); ++i) {
    lua_pushstring(L, positional[i]);
    lua_rawseti(L, mt, static_cast<int>(i + 1));
  }
  // Stored under the field info's address, where push_field and set_field look for the names.
  for (const auto& [info, vals] : enums) {
    lua_pushlightuserdata(L, const_cast<ZOFieldInfo*>(info));
    push_enum_table(L, vals);
    lua_rawset(L, mt);
  }

  // install_constructor fetches the metatable by this key.
  lua_pushlightuserdata(L, const_cast<ZOTypeDef*>(def));
  lua_pushvalue(L, mt);
  lua_rawset(L, LUA_REGISTRYINDEX);
  lua_getglobal(L, "zo_metatables");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "zo_metatables");
  }
  lua_pushvalue(L, mt);
  lua_setfield(L, -2, def->lua_name);
  lua_pop(L, 2);
}

// zo.X(...) for every type without a constructor of its own. Upvalue 1: the
// type definition, upvalue 2: its metatable.
static int default_constructor(lua_State* L) {
  const auto* def = static_cast<const ZOTypeDef*>(lua_touserdata(L, lua_upvalueindex(1)));
  const int mt = lua_upvalueindex(2);
  const int n = lua_gettop(L);
  // The new object lands just above the n arguments, at n + 1, and stays there while the fields
  // are set.
  ZOObject* object = def->constructor(zoLuaAllocUserData(L, def));
  const int obj = n + 1;
  int i = 1;
  // Positional arguments run up to the first table. With mt[1] = "a" and mt[2] = "b", X(5, 6) sets
  // a to 5 and b to 6.
  for (; i <= n && !lua_istable(L, i); ++i) {
    lua_rawgeti(L, mt, i);
    if (lua_isnil(L, -1)) return luaL_error(L, "Too many arguments to function '%s'", def->lua_name);
    int key = lua_gettop(L);
    lua_pushvalue(L, key);
    lua_rawget(L, mt);
    const ZOFieldInfo* info = field_entry(L, -1);
    if (!info) return luaL_error(L, "Invalid argument %d", i);
    check_field_owner(L, obj, info, n + 1);
    set_field(L, obj, mt, info, key, i);
    lua_settop(L, obj);
  }
  // A table of named fields must be the last argument.
  if (i <= n) {
    if (i != n) return luaL_error(L, "Invalid argument %d", i);
    for (lua_pushnil(L); lua_next(L, i);) {
      int value = lua_gettop(L), key = value - 1;
      // Other keys are skipped, as are names that are no field. The test also keeps lua_tostring
      // in set_field from converting a numeric key in place, which would confuse lua_next.
      if (lua_type(L, key) == LUA_TSTRING) {
        lua_pushvalue(L, key);
        lua_rawget(L, mt);
        if (const ZOFieldInfo* info = field_entry(L, -1)) {
          check_field_owner(L, obj, info, n + 1);
          // The value sits at a temporary stack index, so the table's own position i is passed for
          // error messages.
          set_field(L, obj, mt, info, key, value, i);
        }
      }
      // Leaves just the key on top, as lua_next needs for its next step.
      lua_settop(L, key);
    }
  }
  // Runs after the fields are set, so init can see their values.
  object->init(L);
  lua_settop(L, obj);
  return 1;
}

// Walks the dotted name from the globals, creating missing tables: "a.b.X" stores X in a.b. Needs
// the type's metatable in the registry already.
static void install_constructor(lua_State* L, const ZOTypeDef* def) {
  std::string name = def->lua_name;
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  size_t start = 0;
  for (size_t dot; (dot = name.find('.', start)) != std::string::npos; start = dot + 1) {
    std::string part = name.substr(start, dot - start);
    lua_getfield(L, -1, part.c_str());
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushvalue(L, -1);
      lua_setfield(L, -3, part.c_str());
    }
    lua_remove(L, -2);
  }
  lua_pushlightuserdata(L, const_cast<ZOTypeDef*>(def));
  lua_rawget(L, LUA_REGISTRYINDEX);
  // A "new" method serves as the constructor, even one inherited, since build_metatable copies
  // ancestors' methods in.
  lua_getfield(L, -1, "new");
  if (lua_isfunction(L, -1)) {
    lua_remove(L, -2);
  } else {
    lua_pop(L, 1);
    lua_pushlightuserdata(L, const_cast<ZOTypeDef*>(def));
    // Puts the definition below the metatable, the upvalue order default_constructor reads.
    lua_insert(L, -2);
    lua_pushcclosure(L, default_constructor, 2);
  }
  lua_setfield(L, -2, name.substr(start).c_str());
  lua_pop(L, 1);
}

// The global zo_function_methods, script type name -> {method = zo function
// name}, from the ZO_FUNCTION_METHOD declarations, for the hierarchy script
// (which removes it once read).
static void publish_function_methods(lua_State* L) {
  int count;
  const ZOFunctionMethod* methods = zoFunctionMethods(&count);
  lua_newtable(L);
  for (int i = 0; i < count; ++i) {
    const char* type = methods[i].type->lua_name;
    lua_getfield(L, -1, type);
    // The first method listed for a type makes its table; later ones add to it.
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushvalue(L, -1);
      lua_setfield(L, -3, type);
    }
    lua_pushstring(L, methods[i].function);
    lua_setfield(L, -2, methods[i].method);
    lua_pop(L, 1);
  }
  lua_setglobal(L, "zo_function_methods");
}

void zoLuaBuildMetatables(lua_State* L) {
  ++zo_forward_generation;  // caches of objects of an earlier state hold nothing
  // Comes before the loops, which read the type and field definitions.
  zoSetupRegistries();
  int count;
  const ZOTypeDef* const* types = zoTypeDefs(&count);
  for (int i = 0; i < count; ++i) build_metatable(L, i);
  know_metatables(L, count);
  for (int i = 0; i < count; ++i) install_constructor(L, types[i]);
  publish_function_methods(L);
}

