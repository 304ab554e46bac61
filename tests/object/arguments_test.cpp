// The argument toolkit: one form for every argument error, naming what the
// caller wrote, first on a bare Lua state and then through the engine's own
// entries.
#include "object/arguments.h"

#include <gtest/gtest.h>

#include <string>

#include "support/script_host.h"

namespace {

// number(x), integer(x), element(array, i), option(table, key) and
// integer_option(table, key) return what the toolkit reads; ranged(x) takes
// |x| <= 10; m is also a method of the table t.
int number(lua_State* L) {
  lua_pushnumber(L, zoArgNumber(L, 1));
  return 1;
}
int integer(lua_State* L) {
  lua_pushinteger(L, zoArgInteger(L, 1));
  return 1;
}
int ranged(lua_State* L) {
  lua_pushnumber(L, zoArgNumberIn(L, 1, 10));
  return 1;
}
int element(lua_State* L) {
  zoArgArray(L, 1, "Expecting an array");
  lua_pushnumber(L, zoArgElementIn(L, 1, static_cast<int>(zoArgInteger(L, 2)), 10));
  return 1;
}
int option(lua_State* L) {
  lua_pushnumber(L, zoArgOptionNumberIn(L, 1, luaL_checkstring(L, 2), -1, 10, 1, true));
  return 1;
}
int integer_option(lua_State* L) {
  lua_pushinteger(L, zoArgOptionInteger(L, 1, luaL_checkstring(L, 2), -1));
  return 1;
}
int method(lua_State* L) {
  lua_pushnumber(L, zoArgNumber(L, 2));
  return 1;
}

class Arguments : public testing::Test {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "number", number);
    lua_register(L, "integer", integer);
    lua_register(L, "ranged", ranged);
    lua_register(L, "element", element);
    lua_register(L, "option", option);
    lua_register(L, "integer_option", integer_option);
    lua_newtable(L);
    lua_pushcfunction(L, method);
    lua_setfield(L, -2, "m");
    lua_setglobal(L, "t");
  }
  void TearDown() override { lua_close(L); }

  // The error message of `code`, without its chunk position, or the
  // tostring of its result.
  std::string run(const std::string& code) {
    // Not a tail call, which would lose the called function's name.
    if (luaL_loadstring(L, ("local r = " + code + " return r").c_str()) || lua_pcall(L, 0, 1, 0)) {
      std::string message = lua_tostring(L, -1);
      lua_pop(L, 1);
      const size_t at = message.find("]:1: ");
      return at == std::string::npos ? message : message.substr(at + 5);
    }
    lua_getglobal(L, "tostring");
    lua_insert(L, -2);
    lua_call(L, 1, 1);
    std::string result = lua_tostring(L, -1);
    lua_pop(L, 1);
    return result;
  }

  lua_State* L = nullptr;
};

TEST_F(Arguments, EveryFaultHasOneFormNamingWhatTheCallerWrote) {
  const struct {
    const char* code;
    const char* result;
  } cases[] = {
      {"number('x')", "bad argument #1 to 'number' (number expected, got string)"},
      {"number()", "bad argument #1 to 'number' (number expected, got no value)"},
      {"number('2.5')", "2.5"},
      {"integer('x')", "bad argument #1 to 'integer' (number expected, got string)"},
      {"integer(-2.7)", "-2"},
      {"ranged(11)", "bad argument #1 to 'ranged' (number out of range)"},
      {"ranged(0/0)", "bad argument #1 to 'ranged' (number out of range)"},
      {"ranged(-10)", "-10"},
      // The method's receiver is not counted when the colon was written.
      {"t:m('x')", "bad argument #1 to 'm' (number expected, got string)"},
      {"t.m(t, 'x')", "bad argument #2 to 'm' (number expected, got string)"},
      {"element(5, 1)", "Expecting an array"},
      {"element({1, 'x'}, 2)", "bad argument #1 to 'element' (element 2: number expected, got string)"},
      {"element({1}, 2)", "bad argument #1 to 'element' (element 2: number expected, got nil)"},
      {"element({1, 1/0}, 2)", "bad argument #1 to 'element' (element 2: number out of range)"},
      {"option({density = 'x'}, 'density')",
       "bad argument #1 to 'option' (field 'density': number expected, got string)"},
      {"option({density = -1}, 'density')",
       "bad argument #1 to 'option' (field 'density': number must not be negative)"},
      {"option({density = 1/0}, 'density')", "bad argument #1 to 'option' (field 'density': number out of range)"},
      {"option({}, 'density')", "-1"},
      {"integer_option({category = 'x'}, 'category')",
       "bad argument #1 to 'integer_option' (field 'category': number expected, got string)"},
      {"integer_option({category = 4}, 'category')", "4"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.code), c.result) << c.code;
}

class EngineArguments : public ScriptTest {};

// The engine's entries raise the same forms: a bad vertex and a bad setting
// name the element and the key, never a stack slot ("#-3").
TEST_F(EngineArguments, EntriesNameTheElementOrTheKey) {
  setup();
  ASSERT_EQ(error("w = box2d.World() b = w:Body{type = 'dynamic'} m = zo.Mesh()"), "");
  const struct {
    const char* code;
    const char* message;
  } cases[] = {
      // Odd-length arrays keep each entry's own text.
      {"b:Polygon{0, 0, 1, 0, 1}", "Expecting an even number of elements in vertex array"},
      {"b:Chain{0, 0, 1, 0, 1}", "Vertex list should have even length"},
      {"m:SetXYs{0, 0, 1}", "table should have even length (in fact 3)"},
      // Bad vertices.
      {"b:Polygon{0, 0, 1, 0, 'x', 1}", "bad argument #1 to 'Polygon' (element 5: number expected, got string)"},
      {"b:Chain{0, 0, {}, 1}", "bad argument #1 to 'Chain' (element 3: number expected, got table)"},
      {"m:SetXYZs{0, 0, 0, 1, true, 1}", "bad argument #1 to 'SetXYZs' (element 5: number expected, got boolean)"},
      // Bad settings and attributes; integers refuse a string.
      {"w:Body{x = 'left'}", "bad argument #1 to 'Body' (field 'x': number expected, got string)"},
      {"w:Body{damping = -1}", "bad argument #1 to 'Body' (field 'damping': number must not be negative)"},
      {"b:Circle(1, 0, 0, {category = 'x'})", "bad argument #4 to 'Circle' (field 'category': number expected, got string)"},
      {"b:Polygon({0, 0, 1, 0, 0, 1}, {group = 'x'})",
       "bad argument #2 to 'Polygon' (field 'group': number expected, got string)"},
      {"b:Polygon({0, 0, 1, 0, 0, 1}, {density = 'x'})",
       "bad argument #2 to 'Polygon' (field 'density': number expected, got string)"},
      // The receiver counts only when the call did not use the colon.
      {"b:Circle('x', 0, 0)", "bad argument #1 to 'Circle' (number expected, got string)"},
      {"b.Circle(b, 'x', 0, 0)", "bad argument #2 to 'Circle' (number expected, got string)"},
      {"m:Shift(1, 'x', 0)", "bad argument #2 to 'Shift' (number expected, got string)"},
      {"w:Step(1 / 60, 'many')", "bad argument #2 to 'Step' (number expected, got string)"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.code), c.message) << c.code;
  EXPECT_EQ(error("b:Polygon({0, 0, 1, 0, 0, 1}, {category = 2, mask = 3.9, group = -1})"), "")
      << "numbers are taken, truncated as Lua converts them";
}

}  // namespace
