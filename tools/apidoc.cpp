// kelvane-apidoc: writes the script reference (docs/api.md) from the engine
// itself and the hand-written texts in docs/reference.txt.
//
// It sets up the real script host on an empty game and lists what a game can
// reach: the globals the engine adds, every entry of `zo` (and of
// `zo.config`), every registered type with its fields and methods, and the
// methods the built-in scripts attach to the types' metatables. Each name
// needs an entry in the reference file; `--check FILE` also fails when FILE
// differs from what would be written now.
//
// The reference file, one entry per name:
//
//   == Section title            a level-2 heading; the text below it, up to
//   Introduction text.          the first entry, is printed under it
//   @ zo.Name(args) -> result   the key is the leading name (zo.Name,
//   Description, Markdown.      zo.Type, zo.Type.field, zo.Type:Method,
//                               a global); the rest of the line is shown
//   // a comment line           as the call form
//
// Entries of `zo`, globals and types appear in the file's order; a type's
// fields and methods appear under the type in the registry's order,
// wherever their entries are. A method that is also a `zo` function
// (node:Translate is zo.Translate) needs no entry of its own.
#include <lua.hpp>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/resource.h"
#include "host/lua_host.h"
#include "object/object.h"

namespace {

const char kRegenerate[] = "build/kelvane-apidoc > docs/api.md";

const ZOTool kTool = {
    "kelvane-apidoc",
    "usage: kelvane-apidoc [--reference FILE] [--check API.md] > docs/api.md\n",
    "Writes the script reference (Markdown) to standard output: every name the\n"
    "engine gives a game, described by the entries of the reference file. Exits\n"
    "with status 1 when a name has no entry or an entry names nothing.\n",
    "  --reference FILE\n"
    "                   the descriptions (default: docs/reference.txt of the\n"
    "                   source tree this tool was built from)\n"
    "  --check API.md   write nothing; fail when API.md differs from what would be\n"
    "                   written now\n"};

// Names the engine sets or reads only later than its set-up: the world
// rectangle at the first frame, the saved state at zo.RestoreState, and a
// hook the engine calls when a game defines it.
const char* const kLateZoNames[] = {"left", "bottom", "right", "top", "width", "height",
                                    "state", "GameCenterBecameAvailable"};

struct Entry {
  std::string key, call, text;
  int line = 0;
  bool used = false;
};

struct Section {
  std::string title, intro;
  std::vector<Entry*> entries;
};

struct Reference {
  std::vector<std::unique_ptr<Entry>> entries;
  std::vector<Section> sections;
  std::map<std::string, Entry*> by_key;
  std::vector<std::string> problems;
};

bool is_name_char(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == ':'; }

std::string trim_lines(const std::string& text) {
  size_t start = text.find_first_not_of('\n');
  if (start == std::string::npos) return "";
  size_t end = text.find_last_not_of('\n');
  return text.substr(start, end - start + 1);
}

Reference read_reference(const std::string& path) {
  Reference ref;
  std::ifstream in(path);
  if (!in) {
    fprintf(stderr, "kelvane-apidoc: cannot read %s\n", path.c_str());
    exit(2);
  }
  ref.sections.push_back(Section{});
  std::string line, *text = &ref.sections.back().intro;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.rfind("//", 0) == 0) continue;
    if (line.rfind("== ", 0) == 0) {
      ref.sections.push_back(Section{line.substr(3), "", {}});
      text = &ref.sections.back().intro;
    } else if (line.rfind("@ ", 0) == 0) {
      auto e = std::make_unique<Entry>();
      e->call = line.substr(2);
      size_t n = 0;
      while (n < e->call.size() && is_name_char(e->call[n])) ++n;
      e->key = e->call.substr(0, n);
      e->line = number;
      if (!ref.by_key.emplace(e->key, e.get()).second)
        ref.problems.push_back(path + ":" + std::to_string(number) + ": a second entry for " + e->key);
      ref.sections.back().entries.push_back(e.get());
      text = &e->text;
      ref.entries.push_back(std::move(e));
    } else {
      *text += line + "\n";
    }
  }
  for (auto& s : ref.sections) s.intro = trim_lines(s.intro);
  for (auto& e : ref.entries) e->text = trim_lines(e->text);
  return ref;
}

// --- What the engine offers --------------------------------------------------

struct Field {
  std::string name, kind, default_value;
  bool writable = false;
};

struct Method {
  std::string name;
  std::string alias;  // the zo function it is, if any ("zo.Translate")
};

struct Type {
  const ZOTypeDef* def;
  std::string parent;
  std::vector<std::string> positional;
  bool own_constructor = false;
  std::vector<Field> fields;
  std::vector<Method> methods;
};

struct Engine {
  std::set<std::string> globals;  // "import", "table.clone"
  std::map<std::string, std::string> zo;  // name -> kind, without the constructors of types
  std::map<std::string, std::string> config;  // zo.config keys -> kind
  std::map<std::string, Type> types;  // by script name
};

std::string format_number(double v) {
  char buffer[64];
  snprintf(buffer, sizeof buffer, "%.9g", v);
  return buffer;
}

// A string value as Markdown code, "name" in quotes; a back-quote needs a
// longer fence.
std::string code_text(const char* name) {
  std::string quoted = std::string("\"") + name + "\"";
  return strchr(name, '`') ? "`` " + quoted + " ``" : "`" + quoted + "`";
}

// The value of a field of a default object, as a script would read it.
std::string default_text(const ZOFieldDef* f, ZOObject* o) {
  switch (f->kind) {
    case ZO_KIND_FLOAT:
      return format_number(f->getter.f(o));
    case ZO_KIND_INT:
      return std::to_string(f->getter.i(o));
    case ZO_KIND_BOOL:
      return f->getter.b(o) ? "true" : "false";
    case ZO_KIND_ENUM: {
      int v = f->getter.i(o);
      for (const ZOEnumVal* e = f->enum_vals; e && e->name; ++e)
        if (e->value == v) return code_text(e->name);
      return "nil";  // a value without a name reads as nil
    }
    case ZO_KIND_STRING: {
      const char* s = f->getter.s(o);
      return s ? code_text(s) : "nil";
    }
    default:
      return "nil";
  }
}

std::string kind_text(const ZOFieldDef* f) {
  static const char* const names[] = {"number", "integer", "boolean", "enum", "string", "object"};
  if (f->kind == ZO_KIND_OBJECT) {
    int count;
    const ZOTypeDef* const* types = zoTypeDefs(&count);
    for (int i = 0; i < count; ++i)
      if (strcmp(types[i]->name, f->value_type_name) == 0) return types[i]->lua_name;
  }
  if (f->kind == ZO_KIND_ENUM) {
    std::string text = "one of";
    const char* sep = " ";
    for (const ZOEnumVal* e = f->enum_vals; e && e->name; ++e, sep = ", ") text += sep + code_text(e->name);
    return text;
  }
  return f->kind >= 0 && f->kind < 6 ? names[f->kind] : "?";
}

std::string value_kind(lua_State* L, int index) {
  if (lua_isuserdata(L, index) && lua_getmetatable(L, index)) {
    lua_getfield(L, -1, "type");
    std::string type = lua_isstring(L, -1) ? lua_tostring(L, -1) : "userdata";
    lua_pop(L, 2);
    return type;
  }
  return luaL_typename(L, index);
}

// The names in the table on top of the stack, with the kinds of their values.
std::map<std::string, std::string> table_names(lua_State* L) {
  std::map<std::string, std::string> names;
  for (lua_pushnil(L); lua_next(L, -2); lua_pop(L, 1))
    if (lua_type(L, -2) == LUA_TSTRING) names[lua_tostring(L, -2)] = value_kind(L, -1);
  return names;
}

// Globals and standard-library names of a bare Lua state, to tell the
// engine's additions apart.
std::set<std::string> standard_globals() {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  std::set<std::string> names;
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  for (const auto& [name, kind] : table_names(L)) {
    names.insert(name);
    if (kind == "table" && name != "_G" && name != "package") {
      lua_getglobal(L, name.c_str());
      for (const auto& entry : table_names(L)) names.insert(name + "." + entry.first);
      lua_pop(L, 1);
    }
  }
  lua_close(L);
  return names;
}

void read_globals(lua_State* L, Engine* engine) {
  std::set<std::string> standard = standard_globals();
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  for (const auto& [name, kind] : table_names(L)) {
    if (name == "zo" || name == "_G" || name == "package") continue;
    if (!standard.count(name)) {
      engine->globals.insert(name);
    } else if (kind == "table") {
      lua_getglobal(L, name.c_str());
      for (const auto& entry : table_names(L))
        if (!standard.count(name + "." + entry.first)) engine->globals.insert(name + "." + entry.first);
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
}

// Finds the zo function that is rawequal to the value on top of the stack.
std::string zo_name_of(lua_State* L) {
  std::string found;
  lua_getglobal(L, "zo");
  for (lua_pushnil(L); lua_next(L, -2); lua_pop(L, 1)) {
    if (lua_type(L, -2) == LUA_TSTRING && lua_rawequal(L, -1, -4)) {
      std::string name = lua_tostring(L, -2);
      if (found.empty() || name < found) found = name;
    }
  }
  lua_pop(L, 1);
  return found.empty() ? "" : "zo." + found;
}

void read_types(lua_State* L, Engine* engine) {
  int count;
  zoTypeDefs(&count);
  for (int t = 0; t < count; ++t) {
    const ZOTypeDef* def = zoTypeDefAt(t);
    Type type{def, def->parent_lua_name ? def->parent_lua_name : "", {}, false, {}, {}};
    // Fields, read from a default object built the way the binding builds one.
    std::unique_ptr<char[]> memory(new char[def->size + alignof(std::max_align_t)]);
    void* aligned = memory.get() + (alignof(std::max_align_t) -
                                    reinterpret_cast<uintptr_t>(memory.get()) % alignof(std::max_align_t));
    memset(aligned, 0, def->size);
    ZOObject* object = def->constructor(aligned);
    for (int i = 0; i < zoNumFieldDefs(); ++i) {
      const ZOFieldDef* f = zoFieldDef(i);
      if (strcmp(f->type_name, def->name) != 0 || f->kind == ZO_KIND_METHOD) continue;
      type.fields.push_back(Field{f->field_name, kind_text(f), default_text(f, object), f->setter.any != nullptr});
    }
    object->~ZOObject();

    lua_getglobal(L, "zo_metatables");
    lua_getfield(L, -1, def->lua_name);
    int mt = lua_gettop(L);
    for (int i = 1;; ++i) {
      lua_rawgeti(L, mt, i);
      if (!lua_isstring(L, -1)) break;
      type.positional.push_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_getfield(L, -2, def->parent_lua_name ? def->parent_lua_name : "");
    int parent_mt = lua_gettop(L);
    for (lua_pushnil(L); lua_next(L, mt); lua_pop(L, 1)) {
      if (lua_type(L, -2) != LUA_TSTRING || !lua_isfunction(L, -1)) continue;
      std::string name = lua_tostring(L, -2);
      if (name.rfind("__", 0) == 0) continue;
      if (name == "new") {
        type.own_constructor = true;
        continue;
      }
      bool inherited = false;
      if (lua_istable(L, parent_mt)) {
        lua_getfield(L, parent_mt, name.c_str());
        // Registered methods are pushed anew into each metatable: the
        // same C function makes them the same method.
        inherited = lua_rawequal(L, -1, -2) || (lua_iscfunction(L, -1) && lua_iscfunction(L, -2) &&
                                                lua_tocfunction(L, -1) == lua_tocfunction(L, -2));
        lua_pop(L, 1);
      }
      if (!inherited) type.methods.push_back(Method{name, zo_name_of(L)});
    }
    lua_pop(L, 3);
    std::sort(type.methods.begin(), type.methods.end(),
              [](const Method& a, const Method& b) { return a.name < b.name; });
    engine->types.emplace(def->lua_name, type);
  }
}

void read_zo(lua_State* L, Engine* engine) {
  lua_getglobal(L, "zo");
  for (const auto& [name, kind] : table_names(L))
    if (!engine->types.count("zo." + name)) engine->zo[name] = kind;
  lua_getfield(L, -1, "config");
  engine->config = table_names(L);
  lua_pop(L, 2);
  for (const char* name : kLateZoNames) engine->zo.emplace(name, "");
}

Engine read_engine() {
  char dir[] = "/tmp/kelvane-apidoc-XXXXXX";
  if (!mkdtemp(dir)) {
    perror("kelvane-apidoc: mkdtemp");
    exit(2);
  }
  std::string config = std::string(dir) + "/config.lua";
  std::ofstream(config) << "zo.config.short_name = 'apidoc'\n";
  setenv("HOME", dir, 1);
  zoSetResourcePrefix(dir);
  zoLuaSetup();
  lua_State* L = zoLuaState();
  Engine engine;
  read_globals(L, &engine);
  read_types(L, &engine);
  read_zo(L, &engine);
  zoLuaTeardown();
  unlink(config.c_str());
  rmdir(dir);
  return engine;
}

// --- Writing -------------------------------------------------------------------

class Writer {
 public:
  Writer(const Engine& engine, Reference* ref, const std::string& ref_path)
      : engine_(engine), ref_(ref), ref_path_(ref_path) {}

  std::string write() {
    check_stale();
    out_ << "# Script reference\n\n"
         << "<!-- Written by kelvane-apidoc from the engine and docs/reference.txt; "
         << "regenerate with `" << kRegenerate << "`. -->\n\n";
    if (!ref_->sections[0].intro.empty()) out_ << ref_->sections[0].intro << "\n\n";
    for (size_t i = 1; i < ref_->sections.size(); ++i) {
      const Section& s = ref_->sections[i];
      out_ << "- [" << s.title << "](#" << anchor(s.title) << ")\n";
    }
    out_ << "\n";
    for (const Section& s : ref_->sections) write_section(s);
    report_missing();
    return out_.str();
  }

  const std::vector<std::string>& problems() const { return problems_; }

 private:
  static std::string anchor(const std::string& title) {
    std::string a;
    for (char c : title) {
      if (isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')
        a += static_cast<char>(tolower(static_cast<unsigned char>(c)));
      else if (c == ' ')
        a += '-';
    }
    return a;
  }

  std::string where(const Entry* e) const { return ref_path_ + ":" + std::to_string(e->line) + ": "; }

  // Whether `key` names something the engine has.
  bool exists(const std::string& key) const {
    if (engine_.globals.count(key) || engine_.types.count(key)) return true;
    if (key.rfind("zo.config.", 0) == 0) return engine_.config.count(key.substr(10)) > 0;
    if (key.rfind("zo.", 0) == 0 && engine_.zo.count(key.substr(3))) return true;
    // Fields and methods, also of types outside zo ("box2d.Body:Method").
    size_t colon = key.find(':'), dot = key.rfind('.');
    if (colon != std::string::npos) {
      auto t = engine_.types.find(key.substr(0, colon));
      if (t == engine_.types.end()) return false;
      for (const Method& m : t->second.methods)
        if (m.name == key.substr(colon + 1)) return true;
      return false;
    }
    auto t = engine_.types.find(key.substr(0, dot));
    if (t == engine_.types.end()) return false;
    for (const Field& f : t->second.fields)
      if (f.name == key.substr(dot + 1)) return true;
    return false;
  }

  void check_stale() {
    problems_ = ref_->problems;
    for (const auto& e : ref_->entries)
      if (!exists(e->key)) problems_.push_back(where(e.get()) + "no such name in the engine: " + e->key);
  }

  const Entry* take(const std::string& key) {
    auto it = ref_->by_key.find(key);
    if (it == ref_->by_key.end()) {
      missing_.push_back(key);
      return nullptr;
    }
    it->second->used = true;
    return it->second;
  }

  void write_text(const Entry* e) {
    if (e && !e->text.empty()) out_ << e->text << "\n\n";
  }

  void write_section(const Section& s) {
    if (!s.title.empty()) {
      out_ << "## " << s.title << "\n\n";
      if (!s.intro.empty()) out_ << s.intro << "\n\n";
    }
    for (const Entry* e : s.entries) {
      if (engine_.types.count(e->key)) {
        write_type(engine_.types.at(e->key), e);
      } else if (e->key.find(':') == std::string::npos &&
                 !engine_.types.count(e->key.substr(0, e->key.rfind('.')))) {
        take(e->key);
        out_ << "### `" << e->call << "`\n\n";
        write_text(e);
      }
    }
  }

  std::string constructor_call(const Type& t) {
    std::string call = std::string(t.def->lua_name) + "(";
    for (size_t i = 0; i < t.positional.size(); ++i) call += (i ? ", " : "") + t.positional[i];
    return call + ")";
  }

  void write_type(const Type& t, const Entry* e) {
    take(e->key);
    bool has_call = e->call.find('(') != std::string::npos;
    out_ << "### " << t.def->lua_name << "\n\n";
    if (!t.parent.empty()) out_ << "A kind of " << t.parent << ": it also has its fields and methods.\n\n";
    if (has_call)
      out_ << "`" << e->call << "`\n\n";
    else if (!t.own_constructor)
      out_ << "`" << constructor_call(t) << "` or `" << t.def->lua_name << "{field = value, ...}`\n\n";
    write_text(e);
    if (!t.fields.empty()) {
      out_ << "Fields:\n\n";
      for (const Field& f : t.fields) {
        const Entry* fe = take(std::string(t.def->lua_name) + "." + f.name);
        out_ << "- `" << f.name << "`: " << f.kind << ", default " << f.default_value
             << (f.writable ? "" : ", read-only") << "." << (fe && !fe->text.empty() ? " " + indent(fe->text) : "")
             << "\n";
      }
      out_ << "\n";
    }
    if (!t.methods.empty()) {
      const std::string receiver = receiver_name(t);
      out_ << "Methods:\n\n";
      for (const Method& m : t.methods) {
        std::string key = std::string(t.def->lua_name) + ":" + m.name;
        const Entry* me = nullptr;
        if (m.alias.empty()) {
          me = take(key);
        } else if (ref_->by_key.count(key)) {
          me = take(key);
        }
        std::string call = me && me->call.size() > key.size() ? me->call.substr(key.size()) : "(...)";
        out_ << "- `" << receiver << ":" << m.name << call << "`";
        if (!m.alias.empty()) out_ << ": `" << m.alias << "(" << receiver << ", ...)`";
        out_ << (me && !me->text.empty() ? (m.alias.empty() ? ": " : ". ") + indent(me->text) : ".") << "\n";
      }
      out_ << "\n";
    }
  }

  // How the examples call an object of the type: node:Activate().
  std::string receiver_name(const Type& t) const {
    static const std::map<std::string, std::string> names = {
        {"zo.Layer", "layer"}, {"zo.HTTPRequest", "request"}, {"zo.Event", "event"}};
    auto named = names.find(t.def->lua_name);
    if (named != names.end()) return named->second;
    for (const Type* a = &t;;) {
      if (std::string(a->def->lua_name) == "zo.SceneNode") return "node";
      auto parent = engine_.types.find(a->parent);
      if (parent == engine_.types.end()) return "object";
      a = &parent->second;
    }
  }

  static std::string indent(const std::string& text) {
    std::string out;
    for (char c : text) {
      out += c;
      if (c == '\n') out += "  ";
    }
    return out;
  }

  void report_missing() {
    std::vector<std::string> wanted;
    for (const std::string& g : engine_.globals) wanted.push_back(g);
    for (const auto& z : engine_.zo) wanted.push_back("zo." + z.first);
    for (const auto& c : engine_.config) wanted.push_back("zo.config." + c.first);
    for (const auto& [name, t] : engine_.types) {
      wanted.push_back(name);
      for (const Field& f : t.fields) wanted.push_back(name + "." + f.name);
      for (const Method& m : t.methods)
        if (m.alias.empty()) wanted.push_back(name + ":" + m.name);
    }
    for (const std::string& key : wanted) {
      auto it = ref_->by_key.find(key);
      if (it == ref_->by_key.end())
        missing_.push_back(key);
      else if (!it->second->used)
        problems_.push_back(where(it->second) + key + " is not printed: its entry belongs in a section");
    }
    std::sort(missing_.begin(), missing_.end());
    missing_.erase(std::unique(missing_.begin(), missing_.end()), missing_.end());
    for (const std::string& key : missing_) problems_.push_back("no reference text for " + key);
  }

  const Engine& engine_;
  Reference* ref_;
  std::string ref_path_;
  std::ostringstream out_;
  std::vector<std::string> missing_, problems_;
};

// The first line where two texts differ, for the message.
int first_difference(const std::string& a, const std::string& b) {
  std::istringstream sa(a), sb(b);
  std::string la, lb;
  for (int line = 1;; ++line) {
    bool ga = static_cast<bool>(std::getline(sa, la)), gb = static_cast<bool>(std::getline(sb, lb));
    if (!ga && !gb) return 0;
    if (ga != gb || la != lb) return line;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string reference = KELVANE_SOURCE_DIR "/docs/reference.txt", check;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--reference" && i + 1 < argc) {
      reference = argv[++i];
    } else if (arg == "--check" && i + 1 < argc) {
      check = argv[++i];
    } else if (arg == "--reference" || arg == "--check") {
      zoUsageError(kTool, arg + " needs a file");
    } else {
      zoStandardOption(kTool, arg);
      zoUsageError(kTool, (arg[0] == '-' ? "unknown option " : "unexpected argument ") + arg);
    }
  }
  Reference ref = read_reference(reference);
  Engine engine = read_engine();
  Writer writer(engine, &ref, reference);
  std::string text = writer.write();
  int status = 0;
  for (const std::string& p : writer.problems()) {
    fprintf(stderr, "%s\n", p.c_str());
    status = 1;
  }
  if (!check.empty()) {
    std::ifstream in(check);
    std::stringstream committed;
    committed << in.rdbuf();
    if (!in || committed.str() != text) {
      fprintf(stderr, "%s differs from what the engine and %s give now (first at line %d).\n", check.c_str(),
              reference.c_str(), first_difference(committed.str(), text));
      status = 1;
    }
    if (status) fprintf(stderr, "Add the missing texts to docs/reference.txt, then regenerate: %s\n", kRegenerate);
    return status;
  }
  fwrite(text.data(), 1, text.size(), stdout);
  return status;
}
