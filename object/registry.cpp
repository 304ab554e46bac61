// The type and field registries: filled by static registrars before main,
// sorted and cross-linked at every script-host set-up.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/util.h"
#include "object/object.h"

// Initialised with a constant, so it is ready before any static constructor that might create an
// object.
static int live_objects = 0;

ZOObject::ZOObject() { ++live_objects; }
ZOObject::ZOObject(const ZOObject&) { ++live_objects; }
ZOObject::~ZOObject() { --live_objects; }

int zoNumLiveObjects() { return live_objects; }
// Objects that outlive this call still subtract one when destroyed, so the count is only
// meaningful afterwards if none were left.
void zoResetNumLiveObjects() { live_objects = 0; }

// Created on first use: registrars run during static initialisation, in an
// order across files that nothing fixes.
static std::vector<const ZOTypeDef*>& type_registry() {
  static std::vector<const ZOTypeDef*> registry;
  return registry;
}

// Holds pointers to the definitions inside the registrars, so sorting moves pointers and leaves
// the definitions where they are.
static std::vector<const ZOFieldDef*>& field_registry() {
  static std::vector<const ZOFieldDef*> registry;
  return registry;
}

// Derived data, rebuilt at each set-up: field_infos runs parallel to the sorted field registry,
// and type_parents is indexed like the type registry, with type_indices mapping a definition to
// that index.
static std::vector<ZOFieldInfo> field_infos;
static std::vector<int> type_parents;
static std::map<const ZOTypeDef*, int> type_indices;

ZORegisterType::ZORegisterType(const ZOTypeDef* def) { type_registry().push_back(def); }

// Stores the address of the member `def`, not of the parameter, which is usually a temporary. The
// registrar must therefore stay in place as long as the registry is used; the macros make each one
// a static.
ZORegisterField::ZORegisterField(const ZOFieldDef& d) : def(d) { field_registry().push_back(&def); }

// Kept by value, unlike types and fields, because set-up writes the found type into each entry.
static std::vector<ZOFunctionMethod>& function_method_registry() {
  static std::vector<ZOFunctionMethod> registry;
  return registry;
}

ZORegisterFunctionMethod::ZORegisterFunctionMethod(const ZOFunctionMethod& m) {
  function_method_registry().push_back(m);
}

const ZOFunctionMethod* zoFunctionMethods(int* count) {
  *count = static_cast<int>(function_method_registry().size());
  return function_method_registry().data();
}

static std::vector<ZOLibraryFunction>& library_function_registry() {
  static std::vector<ZOLibraryFunction> registry;
  return registry;
}

ZORegisterFunction::ZORegisterFunction(const ZOLibraryFunction& f) { library_function_registry().push_back(f); }

// The returned array is the vector's own storage, so a later registration may move it. Duplicate
// names are still present here.
const ZOLibraryFunction* zoLibraryFunctions(int* count) {
  *count = static_cast<int>(library_function_registry().size());
  return library_function_registry().data();
}

// Common start for the accessor kinds. member_offset keeps its default of -1, which makes the
// binding call the accessors, and ctor_arg starts true until zoNotCtorArg clears it. A setter left
// null means the field is read-only.
static ZOFieldDef accessor_field(const char* type, const char* field, int line, int kind, const void* get,
                                 const void* set) {
  ZOFieldDef d{type, field, kind, nullptr, {}, {}, nullptr, line, true};
  d.getter.any = get;
  d.setter.any = set;
  return d;
}

// Function pointers travel through the unions; each is read back through the
// member of its own kind.
ZOFieldDef zoAccessorField_float(const char* type, const char* field, int line, float (*get)(ZOObject*),
                                 void (*set)(ZOObject*, float)) {
  ZOFieldDef d = accessor_field(type, field, line, ZO_KIND_FLOAT, nullptr, nullptr);
  d.getter.f = get;
  d.setter.f = set;
  return d;
}

ZOFieldDef zoAccessorField_int(const char* type, const char* field, int line, int (*get)(ZOObject*),
                               void (*set)(ZOObject*, int)) {
  ZOFieldDef d = accessor_field(type, field, line, ZO_KIND_INT, nullptr, nullptr);
  d.getter.i = get;
  d.setter.i = set;
  return d;
}

ZOFieldDef zoAccessorField_bool(const char* type, const char* field, int line, bool (*get)(ZOObject*),
                                void (*set)(ZOObject*, bool)) {
  ZOFieldDef d = accessor_field(type, field, line, ZO_KIND_BOOL, nullptr, nullptr);
  d.getter.b = get;
  d.setter.b = set;
  return d;
}

ZOFieldDef zoAccessorField_enum(const char* type, const char* field, int line, int (*get)(ZOObject*),
                                void (*set)(ZOObject*, int)) {
  ZOFieldDef d = zoAccessorField_int(type, field, line, get, set);
  d.kind = ZO_KIND_ENUM;
  return d;
}

ZOFieldDef zoAccessorField_string(const char* type, const char* field, int line,
                                  const char* (*get)(ZOObject*), void (*set)(ZOObject*, const char*)) {
  ZOFieldDef d = accessor_field(type, field, line, ZO_KIND_STRING, nullptr, nullptr);
  d.getter.s = get;
  d.setter.s = set;
  return d;
}

ZOFieldDef zoAccessorField_object(const char* type, const char* field, int line,
                                  ZOObject* (*get)(ZOObject*), void (*set)(ZOObject*, ZOObject*),
                                  const char* value_type_name) {
  ZOFieldDef d = accessor_field(type, field, line, ZO_KIND_OBJECT, nullptr, nullptr);
  d.getter.o = get;
  d.setter.o = set;
  d.value_type_name = value_type_name;
  return d;
}

ZOFieldDef zoMethodField(const char* type, const char* name, int line, lua_CFunction function) {
  ZOFieldDef d = accessor_field(type, name, line, ZO_KIND_METHOD, nullptr, nullptr);
  d.getter.method = function;
  return d;
}

// Overrides the kind, so an int member or int accessors also become an enum field. Accessors and
// member_offset stay as they were.
ZOFieldDef zoWithEnumVals(ZOFieldDef def, const ZOEnumVal* vals) {
  def.kind = ZO_KIND_ENUM;
  def.enum_vals = vals;
  return def;
}

ZOFieldDef zoNotCtorArg(ZOFieldDef def) {
  def.ctor_arg = false;
  return def;
}

const ZOTypeDef* const* zoTypeDefs(int* count) {
  *count = static_cast<int>(type_registry().size());
  return type_registry().data();
}

int zoNumFieldDefs() { return static_cast<int>(field_registry().size()); }
// The index is not checked, and it matches zoFieldInfo(i) only after set-up has sorted the fields.
const ZOFieldDef* zoFieldDef(int i) { return field_registry()[i]; }
ZOFieldInfo* zoFieldInfo(int i) { return &field_infos[i]; }

const ZOFieldInfo* zoFieldInfoAt(const void* p) {
  // Compared as integers: the pointer may point anywhere.
  const auto at = reinterpret_cast<uintptr_t>(p);
  const auto first = reinterpret_cast<uintptr_t>(field_infos.data());
  // With three infos of 48 bytes starting at address 1000, this admits 1000 to 1143. Before the
  // first set-up the range is empty and every pointer is turned down.
  if (at < first || at >= first + field_infos.size() * sizeof(ZOFieldInfo)) return nullptr;
  // An address inside the array must also be the start of an element: in that example 1048 passes
  // and 1100 does not.
  if ((at - first) % sizeof(ZOFieldInfo) != 0) return nullptr;
  return static_cast<const ZOFieldInfo*>(p);
}
int zoTypeParent(int type_index) { return type_parents[type_index]; }
const ZOTypeDef* zoTypeDefAt(int type_index) { return type_registry()[type_index]; }

// Gives -1 for a definition that is not registered, and for any definition before the first
// set-up.
int zoTypeIndex(const ZOTypeDef* def) {
  auto it = type_indices.find(def);
  return it == type_indices.end() ? -1 : it->second;
}

static void sort_fields() {
  // Groups the fields of a class together and orders them by line within it. Lines are compared
  // without regard to the file, so a class's field declarations belong in one file. The stable
  // sort keeps registration order where class and line are equal.
  std::stable_sort(field_registry().begin(), field_registry().end(),
                   [](const ZOFieldDef* a, const ZOFieldDef* b) {
                     int c = strcmp(a->type_name, b->type_name);
                     return c != 0 ? c < 0 : a->line < b->line;
                   });
}

// Needs the fields sorted already, since info i must describe field i. Type names are looked up
// here rather than in the registrars because a field may be registered before its type.
static void build_field_infos() {
  const auto& types = type_registry();
  field_infos.clear();
  for (const ZOFieldDef* def : field_registry()) {
    ZOFieldInfo info{def->kind, def->getter, def->setter, nullptr, def->member_offset, nullptr};
    // Matches the C++ class name, not the script name that parents are found by.
    auto owner = std::find_if(types.begin(), types.end(),
                              [&](const ZOTypeDef* t) { return strcmp(t->name, def->type_name) == 0; });
    if (owner == types.end())
      zoAbort("zoffi", "Field %s names the type %s, which is not registered", def->field_name, def->type_name);
    info.owner = *owner;
    if (def->value_type_name) {
      auto it = std::find_if(types.begin(), types.end(), [&](const ZOTypeDef* t) {
        return strcmp(t->name, def->value_type_name) == 0;
      });
      if (it == types.end()) {
        zoAbort("zoffi", "Unable to find value type %s for field %s on %s", def->value_type_name,
                def->field_name, def->type_name);
      }
      info.value_type = *it;
    }
    // Growing the vector can move earlier infos, so their addresses may be handed out only after
    // the loop has finished.
    field_infos.push_back(info);
  }
}

// Works in two passes because a child may be registered before its parent. If zo.Translate is type
// 0 and its parent zo.Wrap is type 5, the first pass records both names and the second sets
// type_parents[0] to 5.
static void build_type_parents() {
  const auto& types = type_registry();
  std::map<std::string, int> by_name;
  type_indices.clear();
  for (int i = 0; i < static_cast<int>(types.size()); ++i) {
    // emplace leaves an existing entry alone and reports false, which reveals a script name used
    // twice.
    if (!by_name.emplace(types[i]->lua_name, i).second) {
      zoAbort("zoffi", "Error: Duplicate entries for type %s", types[i]->lua_name);
    }
    type_indices[types[i]] = i;
  }
  type_parents.assign(types.size(), -1);
  for (size_t i = 0; i < types.size(); ++i) {
    const char* parent = types[i]->parent_lua_name;
    // The root names no parent and keeps the -1 assigned above.
    if (!parent) continue;
    auto it = by_name.find(parent);
    if (it == by_name.end()) {
      zoAbort("zoffi", "Error: Parent %s for type %s not registered", parent, types[i]->lua_name);
    }
    type_parents[i] = it->second;
  }
}

static void find_function_method_types() {
  const auto& types = type_registry();
  // Taken by reference so that the type is written into the registry's own entry, which
  // zoFunctionMethods exposes.
  for (ZOFunctionMethod& m : function_method_registry()) {
    auto it = std::find_if(types.begin(), types.end(),
                           [&](const ZOTypeDef* t) { return strcmp(t->name, m.type_name) == 0; });
    if (it == types.end())
      zoAbort("zoffi", "Method %s names the type %s, which is not registered", m.method, m.type_name);
    m.type = *it;
  }
}

// Sorting must come before the infos are built. Set-up can be repeated, as each step clears or
// overwrites its earlier results, but pointers from zoFieldInfo must be fetched again afterwards.
void zoSetupRegistries() {
  sort_fields();
  build_field_infos();
  build_type_parents();
  find_function_method_types();
}
