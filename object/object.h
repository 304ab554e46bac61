// The root class of every engine object that scripts can hold, and the
// declarations through which a class makes itself and its fields known to
// scripts. A type and each of its fields is one declaration next to the
// class's code:
//
//   ZO_TYPE(ZOTranslateNode, "zo.Translate", "zo.Wrap");
//   ZO_FIELD(ZOTranslateNode, x);              // a public float, int, bool member
//   ZO_ENUM_FIELD(ZOBlendModeNode, mode, BlendMode_enum_vals);
//   ZO_OBJECT_FIELD(ZOWrapNode, child, ZOSceneNode, get_child, set_child);
//   ZO_METHOD(ZOSceneNode, Activate, zo_SceneNode_Activate);
//   ZO_FUNCTION_METHOD(ZOTrack, NumQueued, TrackQueueSize);  // a zo function as a method
//
// and, in the class's header, ZO_DECLARE_TYPE(ZOTranslateNode) for the
// helpers zo_is_ZOTranslateNode, zo_expect_ZOTranslateNode and
// zo_alloc_ZOTranslateNode. Fields of one class are ordered by their source
// lines, which is the order of positional constructor arguments.
#pragma once

#include <lua.hpp>

#include <new>
#include <type_traits>

#include "object/guard.h"

class ZOObject {
 public:
  ZOObject();
  ZOObject(const ZOObject&);
  ZOObject& operator=(const ZOObject&) = default;
  virtual ~ZOObject();
  // Called once by the default script constructor after its arguments were
  // applied; they are still on the stack at 1..n, the new object above them.
  virtual void init(lua_State* L) {}

 protected:
  // For the stand-in that takes a finalised object's place
  // (zoLuaSetDestroyedStandIn): it is not an engine object in existence, and
  // it is never destroyed.
  struct StandIn {};
  explicit ZOObject(StandIn) {}
};

// True once the finaliser of the object (which lives in a userdata) has
// run: its memory stays with the userdata while anything still refers to
// it, but it no longer holds the object. Lua 5.1 lets one finaliser reach
// objects whose finalisers ran earlier in the same collection, and even
// attach them to the scene again, so code that follows a pointer to another
// object must ask this before using it (scene nodes keep a stand-in that
// does nothing, see zoLuaSetDestroyedStandIn).
bool zoIsDestroyed(const ZOObject* o);

// Engine objects in existence, whether held by scripts or by engine code.
int zoNumLiveObjects();
void zoResetNumLiveObjects();

struct ZOTypeDef {
  const char* name;             // class name, "ZOSceneNode"
  const char* lua_name;         // script name, "zo.SceneNode"
  const char* parent_lua_name;  // null only for "zo.Object"
  int size;
  ZOObject* (*constructor)(void* memory);  // builds a default object in place
};

enum ZOFieldKind {
  ZO_KIND_FLOAT = 0,
  ZO_KIND_INT = 1,
  ZO_KIND_BOOL = 2,
  ZO_KIND_ENUM = 3,
  ZO_KIND_STRING = 4,
  ZO_KIND_OBJECT = 5,
  ZO_KIND_METHOD = 6,
};

struct ZOEnumVal {
  const char* name;  // null ends a table
  int value;
};

// Accessors by kind. Objects arrive as ZOObject* and are cast by the accessor.
// A string setter's text is only valid during the call.
union ZOGetter {
  float (*f)(ZOObject*);
  int (*i)(ZOObject*);  // int and enum fields
  bool (*b)(ZOObject*);
  const char* (*s)(ZOObject*);
  ZOObject* (*o)(ZOObject*);
  lua_CFunction method;
  const void* any;
};

union ZOSetter {
  void (*f)(ZOObject*, float);
  void (*i)(ZOObject*, int);
  void (*b)(ZOObject*, bool);
  void (*s)(ZOObject*, const char*);
  void (*o)(ZOObject*, ZOObject*);
  const void* any;  // null: read-only
};

struct ZOFieldDef {
  const char* type_name;
  const char* field_name;
  int kind;
  const char* value_type_name;  // object fields: the class values must be
  ZOGetter getter;
  ZOSetter setter;
  const ZOEnumVal* enum_vals;
  int line;
  bool ctor_arg;  // may be given as a positional constructor argument
  // Where a plain float, int or bool member (ZO_FIELD and the like) lives,
  // in bytes from the object's ZOObject address, for code that reads and
  // writes it without its accessors (the binding's fast path); -1 for fields
  // with accessors of their own, which must be called.
  int member_offset = -1;
};

// A setter that refuses a value says why here instead of raising: setters are
// plain functions without a Lua state, and the assignment may come from a
// coroutine, a tween or a compiled fast path. The binding raises the message
// on the thread that made the assignment once the setter has returned, so a
// setter that reports must leave its object as it was. printf-style.
void zoFieldError(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// Non-zero while a reported message waits to be raised.
extern "C" int zo_field_error_pending;
// Raises the waiting message on `L` as a Lua error, clearing it; returns
// normally when none waits.
void zoLuaRaiseFieldError(lua_State* L);

// Built at every set-up from the sorted definitions; its address identifies
// the field in metatables.
struct ZOFieldInfo {
  int kind;
  ZOGetter getter;
  ZOSetter setter;
  const ZOTypeDef* value_type;
  int member_offset;  // as in ZOFieldDef
  // The class that declared the field: its accessors may only be given
  // objects of this type or of a type derived from it.
  const ZOTypeDef* owner;
};
// The field info at `p` if it is one of the infos built by
// zoSetupRegistries, else null: a metatable entry that looks like a field
// may have been put there by a script.
const ZOFieldInfo* zoFieldInfoAt(const void* p);

// The field that a name read or written through a wrap node was last found
// to be, down the wrap chain, and the method last found there: the binding's
// shortcut past the chain walk.
// It holds while `generation` equals zo_forward_generation, which the binding
// and the wrap nodes advance whenever a chain changes; an extra field stored
// on the node zeroes its own cache (the generation starts at 1), and a
// zeroed cache never holds.
struct ZOForwardCache {
  const char* key;  // the text of the Lua string, which the binding keeps alive
  ZOObject* owner;  // the object down the chain that has the field
  const ZOFieldInfo* info;
  unsigned generation;
  // A method of an object down the chain, bound to it (the binding keeps the
  // bound function in the node's environment table).
  unsigned method_generation;
  const char* method_key;
};
extern unsigned zo_forward_generation;

struct ZORegisterType {
  explicit ZORegisterType(const ZOTypeDef* def);
};

struct ZORegisterField {
  explicit ZORegisterField(const ZOFieldDef& def);
  ZOFieldDef def;
};

// Accessors generated for plain public members.
template <class C, class T, T C::*M>
struct ZOMember {
  static C* self(ZOObject* o) { return static_cast<C*>(o); }
  static float get_float(ZOObject* o) { return self(o)->*M; }
  static void set_float(ZOObject* o, float v) { self(o)->*M = v; }
  static int get_int(ZOObject* o) { return static_cast<int>(self(o)->*M); }
  static void set_int(ZOObject* o, int v) { self(o)->*M = static_cast<T>(v); }
  static bool get_bool(ZOObject* o) { return self(o)->*M; }
  static void set_bool(ZOObject* o, bool v) { self(o)->*M = v; }

  // The member's offset from the ZOObject address of a C, found on storage
  // that holds no object: only addresses are computed.
  static int offset() {
    alignas(C) char storage[sizeof(C)];
    C* c = reinterpret_cast<C*>(storage);
    return static_cast<int>(reinterpret_cast<char*>(&(c->*M)) -
                            reinterpret_cast<char*>(static_cast<ZOObject*>(c)));
  }

  static ZOFieldDef def(const char* type_name, const char* field_name, int line, bool ctor_arg,
                        bool writable) {
    ZOFieldDef d{type_name, field_name, 0, nullptr, {}, {}, nullptr, line, ctor_arg};
    if constexpr (std::is_same_v<T, float> || std::is_same_v<T, bool> || std::is_same_v<T, int>)
      d.member_offset = offset();
    if constexpr (std::is_same_v<T, float>) {
      d.kind = ZO_KIND_FLOAT;
      d.getter.f = get_float;
      if (writable) d.setter.f = set_float;
    } else if constexpr (std::is_same_v<T, bool>) {
      d.kind = ZO_KIND_BOOL;
      d.getter.b = get_bool;
      if (writable) d.setter.b = set_bool;
    } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
      d.kind = std::is_enum_v<T> ? ZO_KIND_ENUM : ZO_KIND_INT;
      d.getter.i = get_int;
      if (writable) d.setter.i = set_int;
    } else {
      static_assert(std::is_same_v<T, float>, "unsupported member type for a script field");
    }
    return d;
  }
};

#define ZO_CAT2(a, b) a##b
#define ZO_CAT(a, b) ZO_CAT2(a, b)
#define ZO_UNIQUE(prefix) ZO_CAT(prefix, __LINE__)

#define ZO_DECLARE_TYPE(Class)                             \
  class Class;                                             \
  extern const ZOTypeDef Class##_type_def;                 \
  bool zo_is_##Class(lua_State* L, int index);             \
  Class* zo_expect_##Class(lua_State* L, int index);       \
  void* zo_alloc_##Class(lua_State* L)

#define ZO_TYPE(Class, lua_name, parent_lua_name)                                              \
  static ZOObject* zo_construct_##Class(void* memory) { return new (memory) Class(); }        \
  const ZOTypeDef Class##_type_def = {#Class, lua_name, parent_lua_name,                     \
                                      static_cast<int>(sizeof(Class)), zo_construct_##Class}; \
  static ZORegisterType zo_register_##Class(&Class##_type_def);                              \
  bool zo_is_##Class(lua_State* L, int index) { return zoLuaIsType(L, index, &Class##_type_def); } \
  Class* zo_expect_##Class(lua_State* L, int index) {                                        \
    return static_cast<Class*>(zoLuaExpectType(L, index, &Class##_type_def));                \
  }                                                                                          \
  void* zo_alloc_##Class(lua_State* L) { return zoLuaAllocUserData(L, &Class##_type_def); }

// A public member; its kind follows from its type (float, int or bool; enum
// members take ZO_ENUM_FIELD).
#define ZO_FIELD(Class, field)                                                          \
  static ZORegisterField ZO_UNIQUE(zo_field_)(                                          \
      ZOMember<Class, decltype(Class::field), &Class::field>::def(#Class, #field, __LINE__, true, true))
// The same, but never a positional constructor argument.
#define ZO_FIELD_NOT_CTOR_ARG(Class, field)                                             \
  static ZORegisterField ZO_UNIQUE(zo_field_)(                                          \
      ZOMember<Class, decltype(Class::field), &Class::field>::def(#Class, #field, __LINE__, false, true))
#define ZO_READONLY_FIELD(Class, field)                                                 \
  static ZORegisterField ZO_UNIQUE(zo_field_)(                                          \
      ZOMember<Class, decltype(Class::field), &Class::field>::def(#Class, #field, __LINE__, false, false))
#define ZO_ENUM_FIELD(Class, field, enum_vals)                                                     \
  static ZORegisterField ZO_UNIQUE(zo_field_)(zoWithEnumVals(                                      \
      ZOMember<Class, decltype(Class::field), &Class::field>::def(#Class, #field, __LINE__, true, true), \
      enum_vals))
// Fields with accessors of their own: `kind` is float, int, bool, enum,
// string or object; a null setter makes the field read-only.
#define ZO_ACCESSOR_FIELD(Class, field, kind, getter, setter) \
  static ZORegisterField ZO_UNIQUE(zo_field_)(zoAccessorField_##kind(#Class, #field, __LINE__, getter, setter))
#define ZO_ACCESSOR_FIELD_NOT_CTOR_ARG(Class, field, kind, getter, setter)                              \
  static ZORegisterField ZO_UNIQUE(zo_field_)(                                                          \
      zoNotCtorArg(zoAccessorField_##kind(#Class, #field, __LINE__, getter, setter)))
#define ZO_ENUM_ACCESSOR_FIELD(Class, field, getter, setter, enum_vals) \
  static ZORegisterField ZO_UNIQUE(zo_field_)(                          \
      zoWithEnumVals(zoAccessorField_enum(#Class, #field, __LINE__, getter, setter), enum_vals))
#define ZO_OBJECT_FIELD(Class, field, ValueClass, getter, setter) \
  static ZORegisterField ZO_UNIQUE(zo_field_)(                    \
      zoAccessorField_object(#Class, #field, __LINE__, getter, setter, #ValueClass))
// Methods run guarded (object/guard.h): an exception never escapes into Lua.
#define ZO_METHOD(Class, name, function) \
  static ZORegisterField ZO_UNIQUE(zo_field_)(zoMethodField(#Class, #name, __LINE__, zoLuaGuarded<function>))

ZOFieldDef zoAccessorField_float(const char* type, const char* field, int line, float (*get)(ZOObject*),
                                 void (*set)(ZOObject*, float));
ZOFieldDef zoAccessorField_int(const char* type, const char* field, int line, int (*get)(ZOObject*),
                               void (*set)(ZOObject*, int));
ZOFieldDef zoAccessorField_bool(const char* type, const char* field, int line, bool (*get)(ZOObject*),
                                void (*set)(ZOObject*, bool));
ZOFieldDef zoAccessorField_enum(const char* type, const char* field, int line, int (*get)(ZOObject*),
                                void (*set)(ZOObject*, int));
ZOFieldDef zoAccessorField_string(const char* type, const char* field, int line,
                                  const char* (*get)(ZOObject*), void (*set)(ZOObject*, const char*));
ZOFieldDef zoAccessorField_object(const char* type, const char* field, int line,
                                  ZOObject* (*get)(ZOObject*), void (*set)(ZOObject*, ZOObject*),
                                  const char* value_type_name);
ZOFieldDef zoMethodField(const char* type, const char* name, int line, lua_CFunction function);
ZOFieldDef zoWithEnumVals(ZOFieldDef def, const ZOEnumVal* vals);
ZOFieldDef zoNotCtorArg(ZOFieldDef def);

// The registries, in registration order (types) and as registered (fields).
const ZOTypeDef* const* zoTypeDefs(int* count);
// Sorts the fields, builds the field infos and the parent table and finds
// the type of every function method; fatal on a missing value type, a
// duplicate script name, an unknown parent or a method of an unknown class.
void zoSetupRegistries();
// After zoSetupRegistries: the sorted field definitions and their infos
// (parallel arrays), and a type's parent index (-1 for the root).
int zoNumFieldDefs();
const ZOFieldDef* zoFieldDef(int i);
ZOFieldInfo* zoFieldInfo(int i);
int zoTypeIndex(const ZOTypeDef* def);
int zoTypeParent(int type_index);
const ZOTypeDef* zoTypeDefAt(int type_index);

// A zo function that is also a method of a type's objects under a name of
// its own: ZO_FUNCTION_METHOD(ZOTrack, NumQueued, TrackQueueSize), beside the
// function, makes track:NumQueued() the call zo.TrackQueueSize(track). The
// built-in hierarchy script attaches the zo function itself to the type and
// its descendants (the method is the same value as the zo function), and
// raises at set-up when the zo function does not exist.
struct ZOFunctionMethod {
  const char* type_name;  // class name, "ZOTrack"
  const char* method;     // "NumQueued"
  const char* function;   // the name in `zo`, "TrackQueueSize"
  const ZOTypeDef* type;  // found by zoSetupRegistries
};
struct ZORegisterFunctionMethod {
  explicit ZORegisterFunctionMethod(const ZOFunctionMethod& m);
};
#define ZO_FUNCTION_METHOD(Class, method, function) \
  static ZORegisterFunctionMethod ZO_UNIQUE(zo_function_method_)(ZOFunctionMethod{#Class, #method, #function, nullptr})
// In registration order; after zoSetupRegistries, each with its type.
const ZOFunctionMethod* zoFunctionMethods(int* count);

// A function of the `zo` table, declared beside its code:
//   ZO_FUNCTION(LayerSize, zo_LayerSize);
// The host puts every one in `zo` (host/library.cpp); a name registered twice
// stops the engine at set-up.
struct ZOLibraryFunction {
  const char* name;  // the entry of `zo`: "LayerSize"
  lua_CFunction function;
};
struct ZORegisterFunction {
  explicit ZORegisterFunction(const ZOLibraryFunction& f);
};
#define ZO_FUNCTION(name, function) \
  static ZORegisterFunction ZO_UNIQUE(zo_function_)(ZOLibraryFunction{#name, function})
// In registration order.
const ZOLibraryFunction* zoLibraryFunctions(int* count);

// Binding helpers used by the generated functions (object/binding.cpp).
bool zoLuaIsType(lua_State* L, int index, const ZOTypeDef* def);
ZOObject* zoLuaExpectType(lua_State* L, int index, const ZOTypeDef* def);
void* zoLuaAllocUserData(lua_State* L, const ZOTypeDef* def);

ZO_DECLARE_TYPE(ZOObject);
