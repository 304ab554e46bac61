/*
 * Defines small engine types through the ZO_ macros and checks how the binding presents them to
 * Lua: construction, field conversion, metatables, forwarding through wrap nodes, activation
 * counts, references and reset. The types are registered by file-scope macros, so they are in
 * place before set-up builds the metatables from them. The Binding fixture then brings up the
 * engine and adds the C helpers as Lua globals. Tests run script text through error(), which gives
 * the message or an empty string, and eval(), which gives the result as text; script globals carry
 * over from one call to the next within a test. The death tests at the end stay outside the
 * fixture, because their set-up ends the process.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/resource.h"
#include "host/lua_host.h"
#include "object/binding.h"
#include "render/scene_node.h"
#include "support/script_host.h"

// Types that exist only in this test program: one field of each kind, a
// method, a read-only field, an object field, and a parent whose field a
// child hides.
enum TestColour { RED = 1, GREEN = 5, BLUE = 9 };
// The null name ends the table. No entry has the value 0, so a colour that was never set has no
// name and reads as nil in scripts.
static const ZOEnumVal colour_enum_vals[] = {{"red", RED}, {"green", GREEN}, {"blue", BLUE}, {nullptr, 0}};

// The members without an initialiser are expected to start at zero: Poke on a fresh object returns
// 0 and its colour reads as nil. Those with an initialiser keep it, so ro reads 7.
class TestThing : public ZOObject {
 public:
  // One stack slot is not an argument, hence the minus one. For test.Thing(1.5, 2, {...}) the
  // stack holds four values and init_args becomes 3.
  void init(lua_State* L) override { init_args = lua_gettop(L) - 1; }
  float f;
  int i;
  bool b;
  TestColour colour;
  int ro = 7;
  std::string s;
  // Keeps "no string" apart from an empty one, which s alone could not do.
  bool has_s = false;
  TestThing* other;
  // Stays -1 if init never runs; a call without arguments gives 0 instead.
  int init_args = -1;
};
ZO_DECLARE_TYPE(TestThing);
ZO_TYPE(TestThing, "test.Thing", "zo.Object");

// A null result reaches the script as nil.
static const char* get_s(ZOObject* o) {
  auto* t = static_cast<TestThing*>(o);
  return t->has_s ? t->s.c_str() : nullptr;
}
// A null text arrives when the script assigns something with no string form, such as a table. It
// must not be handed to std::string, so s is emptied and has_s records the absence. The text is
// copied, so the field does not depend on the Lua string staying alive.
static void set_s(ZOObject* o, const char* text) {
  auto* t = static_cast<TestThing*>(o);
  t->has_s = text != nullptr;
  t->s = text ? text : "";
}
static ZOObject* get_other(ZOObject* o) { return static_cast<TestThing*>(o)->other; }
// The downcast is unchecked. It relies on the binding refusing values of another type before the
// setter runs, and a null v, from assigning nil, stays null.
static void set_other(ZOObject* o, ZOObject* v) { static_cast<TestThing*>(o)->other = static_cast<TestThing*>(v); }
// Returns two values: f doubled, and the number of arguments after the receiver. The count is
// taken before the pushes, which would raise the top of the stack.
static int thing_poke(lua_State* L) {
  TestThing* t = zo_expect_TestThing(L, 1);
  int args = lua_gettop(L) - 1;
  lua_pushnumber(L, t->f * 2);
  lua_pushinteger(L, args);
  return 2;
}

// The order of these lines is the order of the constructor's positional arguments: f, i, b,
// colour, s, other. Moving one changes what test.Thing(1.5, 2, true, 'green', 'text') means. The
// read-only ro takes no position.
ZO_FIELD(TestThing, f);
ZO_FIELD(TestThing, i);
ZO_FIELD(TestThing, b);
ZO_ENUM_FIELD(TestThing, colour, colour_enum_vals);
ZO_ACCESSOR_FIELD(TestThing, s, string, get_s, set_s);
ZO_OBJECT_FIELD(TestThing, other, TestThing, get_other, set_other);
ZO_READONLY_FIELD(TestThing, ro);
ZO_METHOD(TestThing, Poke, thing_poke);

class TestParent : public ZOObject {
 public:
  float shared;
  float p;
};
class TestChild : public TestParent {
 public:
  // Separate storage from the parent's float; it is published under the name shared, so the two
  // classes offer the same field name with different kinds.
  int shared_int;
  float c;
};
ZO_DECLARE_TYPE(TestParent);
ZO_DECLARE_TYPE(TestChild);
// Registered child first: the order of registration does not matter.
ZO_TYPE(TestChild, "test.deep.Child", "test.Parent");
ZO_TYPE(TestParent, "test.Parent", "zo.Object");
static int get_shared_int(ZOObject* o) { return static_cast<TestChild*>(o)->shared_int; }
static void set_shared_int(ZOObject* o, int v) { static_cast<TestChild*>(o)->shared_int = v; }
ZO_FIELD(TestChild, c);
// Hides the parent's field of the same name, which leaves p, c, shared as the positional order:
// test.deep.Child(1, 2, 3) sets p to 1, c to 2 and this int to 3.
ZO_ACCESSOR_FIELD(TestChild, shared, int, get_shared_int, set_shared_int);
ZO_FIELD(TestParent, shared);
ZO_FIELD(TestParent, p);

// A scene node with a field and a method of its own, to be reached through
// wrap nodes.
class TestNode : public ZOSceneNode {
 public:
  float angle;
  int activations;
  // Counts the calls of the hook, not the activations asked for, so a test can tell a second hold
  // on an active node from a fresh activation.
  void on_activate() override { ++activations; }
};
ZO_DECLARE_TYPE(TestNode);
ZO_TYPE(TestNode, "test.Node", "zo.SceneNode");
// Returns its receiver, so that a call made through a wrap shows which node the method was really
// bound to.
static int node_turn(lua_State* L) {
  TestNode* n = zo_expect_TestNode(L, 1);
  n->angle += static_cast<float>(luaL_checknumber(L, 2));
  lua_pushvalue(L, 1);
  return 1;
}
ZO_FIELD(TestNode, angle);
ZO_READONLY_FIELD(TestNode, activations);
static int get_active(ZOObject* o) { return static_cast<TestNode*>(o)->active; }
ZO_ACCESSOR_FIELD(TestNode, active, int, get_active, nullptr);
ZO_METHOD(TestNode, Turn, node_turn);

namespace {

// Script-side access to the reference helpers.
int t_addref(lua_State* L) {
  // The owner is at stack position 1 and the target at 2; the integer returned is what getref and
  // delref take later.
  lua_pushinteger(L, zoLuaAddRef(L, 1, 2));
  return 1;
}
int t_getref(lua_State* L) {
  // The looked-up value is left on top of the stack, and returning 1 hands it to the script.
  zoLuaGetRef(L, 1, static_cast<int>(lua_tointeger(L, 2)));
  return 1;
}
int t_delref(lua_State* L) {
  zoLuaDelRef(L, 1, static_cast<int>(lua_tointeger(L, 2)));
  return 0;
}
int t_addnamedref(lua_State* L) {
  zoLuaAddNamedRef(L, 1, 2, lua_tostring(L, 3));
  return 0;
}
int t_getnamedref(lua_State* L) {
  zoLuaGetNamedRef(L, 1, lua_tostring(L, 2));
  return 1;
}
int t_weakref(lua_State* L) {
  lua_pushinteger(L, zoLuaMakeWeakRef(L, 1));
  return 1;
}
int t_getweakref(lua_State* L) {
  zoLuaGetWeakRef(L, static_cast<int>(lua_tointeger(L, 1)));
  return 1;
}
// The argument is itself the stack position to check, so expect_thing(1) examines the number 1 and
// must refuse it.
int t_expect_thing(lua_State* L) {
  zo_expect_TestThing(L, static_cast<int>(lua_tointeger(L, 1)));
  return 0;
}
// The state pointer is just a convenient address. What matters is a light userdata, which has no
// metatable unless one is set for the whole kind.
int t_light(lua_State* L) {
  lua_pushlightuserdata(L, L);
  return 1;
}
int t_owner(lua_State* L) {
  zoLuaFindFieldOwner(L, 1, lua_tostring(L, 2), &ZOSceneNode_type_def);
  return 1;
}
int t_live(lua_State* L) {
  lua_pushinteger(L, zoNumLiveObjects());
  return 1;
}

class Binding : public ScriptTest {
 protected:
  // The engine must be set up before the helpers are added, since they become globals of the state
  // it provides.
  void SetUp() override {
    ScriptTest::SetUp();
    setup();
    const luaL_Reg helpers[] = {{"addref", t_addref},         {"getref", t_getref},
                                {"delref", t_delref},         {"addnamedref", t_addnamedref},
                                {"getnamedref", t_getnamedref}, {"weakref", t_weakref},
                                {"getweakref", t_getweakref}, {"expect_thing", t_expect_thing},
                                {"light", t_light},           {"owner", t_owner},
                                {"live", t_live},             {nullptr, nullptr}};
    for (const luaL_Reg* r = helpers; r->name; ++r) lua_register(L, r->name, r->func);
  }
};

TEST_F(Binding, ConstructorArguments) {
  // Positional in declaration order, a table, and both together.
  ASSERT_EQ(error("a = test.Thing(1.5, 2, true, 'green', 'text')\n"
                  "b = test.Thing{f = 1.5, i = 2, b = true, colour = 'green', s = 'text', unknown = 1, [3] = 4}\n"
                  "c = test.Thing(1.5, 2, {b = true, colour = 'green', s = 'text'})\n"),
            "");
  // The three ways of constructing must give the same object, so each is compared with one string.
  // The unknown key and the number key in b's table raise no error and change no field.
  for (const char* v : {"a", "b", "c"}) {
    std::string name = v;
    EXPECT_EQ(eval(name + ".f .. ' ' .. " + name + ".i .. ' ' .. tostring(" + name + ".b) .. ' ' .. " + name +
                   ".colour .. ' ' .. " + name + ".s"),
              "1.5 2 true green text")
        << name;
  }
  // An unknown key in the constructor's table is dropped, whereas assigning a new name after
  // construction stores an extra field.
  EXPECT_EQ(eval("b.unknown"), "nil");
  // A C++ member without a registered field is invisible to scripts, so the count has to be read
  // through the object's pointer.
  EXPECT_EQ(eval("a.init_args"), "nil");
  // init sees the constructor's arguments still on the stack.
  lua_getglobal(L, "c");
  EXPECT_EQ(static_cast<TestThing*>(lua_touserdata(L, -1))->init_args, 3);
  lua_pop(L, 1);
  // nil is a positional value like any other: fine for a bool, not for a number.
  EXPECT_EQ(eval("test.Thing(1, 2, nil).b"), "false");
  EXPECT_NE(error("test.Thing(nil)").find("bad argument #1"), std::string::npos);
  EXPECT_EQ(eval("test.Thing().colour"), "nil");  // 0 has no name
  // There are six positional fields and the nil fills the last of them, so the 7 is one value too
  // many.
  EXPECT_EQ(error("test.Thing(1, 2, true, 'red', 's', nil, 7)"), "Too many arguments to function 'test.Thing'");
  // A table supplies named fields only as the last argument. Here a 3 follows it, so it is refused
  // by its position.
  EXPECT_EQ(error("test.Thing(1, {}, 3)"), "Invalid argument 2");
  EXPECT_NE(error("test.Thing('x')").find("bad argument #1"), std::string::npos);
  // Positional fields run from the root's to the type's own; the child's
  // `shared` hides the parent's, and hidden fields are not positional.
  EXPECT_EQ(eval("(function() local t = test.deep.Child(1, 2, 3) return t.p .. t.c .. t.shared end)()"), "123");
  // Truncation to 2 shows that the value went to the child's int and not to the parent's float,
  // which would have kept 2.9.
  EXPECT_EQ(eval("test.deep.Child(0, 0, 2.9).shared"), "2");
}

// A metatable holds the type's name, a set named is with its own and its ancestors' names, and in
// its array part the positional field names. The set runs upwards only: a child is a test.Parent,
// a parent is no test.deep.Child.
TEST_F(Binding, Metatables) {
  EXPECT_EQ(eval("test.Thing().type"), "test.Thing");
  EXPECT_EQ(eval("zo_metatables['test.deep.Child'].is['test.Parent']"), "true");
  EXPECT_EQ(eval("zo_metatables['test.deep.Child'].is['zo.Object']"), "true");
  EXPECT_EQ(eval("zo_metatables['test.Parent'].is['test.deep.Child']"), "nil");
  EXPECT_EQ(eval("table.concat(zo_metatables['test.Thing'], ',')"), "f,i,b,colour,s,other");
  EXPECT_EQ(eval("table.concat(zo_metatables['test.deep.Child'], ',')"), "p,c,shared");
  EXPECT_EQ(eval("table.concat(zo_metatables['zo.Wrap'], ',')"), "child");
  EXPECT_EQ(eval("zo.Wrap().is['zo.SceneNode']"), "true");
  EXPECT_EQ(eval("type(zo.Wrap) .. type(zo.Hidden) .. type(zo.SceneNode) .. type(test.deep.Child)"),
            "functionfunctionfunctionfunction");
}

// What the metamethods refuse is tested with the forwarding caches; here,
// values that look like objects and are not, or are no longer.
TEST_F(Binding, LookalikesAndFinalisedObjectsAreRefused) {
  // A table carrying an engine metatable is no object.
  EXPECT_EQ(error("zo.Layer(setmetatable({}, zo_metatables['zo.Wrap']))"),
            "Expecting a value of type zo.SceneNode at position 1");
  // The table has no child key of its own, so the assignment does reach the metatable's
  // __newindex, which has to do the refusing.
  EXPECT_EQ(error("setmetatable({}, zo_metatables['zo.Wrap']).child = zo.Wrap()"),
            "Expecting a value of type zo.Wrap at position 1");
  // A finaliser called by hand runs once; the object is then no engine
  // object any more.
  ASSERT_EQ(error("n = zo.Translate(zo.Wrap(), 1, 2) gc = n.__gc gc(n)"), "");
  EXPECT_EQ(error("gc(n)"), "Expecting a value of type zo.Object at position 1");
  // The message is Lua's own for a userdata it cannot index: after finalising, the object no
  // longer answers through an engine metatable.
  EXPECT_EQ(error("return n.x"), "attempt to index global 'n' (a userdata value)");
  EXPECT_EQ(error("zo.Layer(n)"), "Expecting a value of type zo.SceneNode at position 1");
  // Collecting an object that was already finalised by hand must raise nothing.
  ASSERT_EQ(error("n = nil collectgarbage() collectgarbage()"), "");
  // A type is what the object was made as: copying another type's is-a keys
  // into a metatable does not make its objects pass for that type.
  ASSERT_EQ(error("for k, v in pairs(zo_metatables['zo.Layer']) do\n"
                  "  if type(k) == 'userdata' then zo_metatables['zo.Wrap'][k] = v end\n"
                  "end"),
            "");
  // The loop above copied the userdata keys of zo.Layer into zo.Wrap's metatable, and a wrap must
  // still be refused as a layer. The next check shows that it still passes as the scene node it
  // is.
  EXPECT_EQ(error("zo_metatables['zo.Layer'].Size(zo.Wrap())"), "Expecting a value of type zo.Layer at position 1");
  EXPECT_EQ(eval("zo.Layer(zo.Wrap()):Size()"), "1");
}

TEST_F(Binding, FieldConversionsAndErrors) {
  ASSERT_EQ(error("t = test.Thing() u = test.Thing()"), "");
  // Each value is converted to the field's kind: 3.7 is cut to 3, 0 is true as everywhere in Lua,
  // 12 becomes the text "12", and 'blue' is looked up by name.
  EXPECT_EQ(error("t.i = 3.7 t.b = 0 t.s = 12 t.colour = 'blue'"), "");
  EXPECT_EQ(eval("t.i .. tostring(t.b) .. t.s .. t.colour"), "3true12blue");
  // A table has no string form, so this clears the field instead of raising an error.
  EXPECT_EQ(error("t.s = {}"), "");
  EXPECT_EQ(eval("t.s"), "nil");
  EXPECT_EQ(eval("t.ro"), "7");
  EXPECT_EQ(eval("t:Poke(1, 2)"), "0");
  // Poke's first result is 0 because f was never set; select picks the second, the count of the
  // two arguments after the receiver.
  EXPECT_EQ(eval("select(2, t:Poke(1, 2))"), "2");

  struct Case {
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {"t[1] = 2", "Field not a string"},
      {"t.ro = 1", "Attempt to set readonly field 'ro'"},
      {"t.colour = 'purple'", "Invalid value for field 'colour': 'purple'"},
      {"t.colour = 5", "Invalid value for field 'colour': '5'"},
      {"t.colour = true", "Invalid value for field 'colour': 'true'"},
      {"t.other = 5", "Attempt to assign non-userdata value to field 'other'"},
      {"t.other = light()", "Field 'other' expects a value of type 'test.Thing' (value has no metatable)"},
      {"t.other = zo.Wrap()", "Field 'other' expects a value of type 'test.Thing'"},
      {"expect_thing(1)", "Expecting a value of type test.Thing at position 1"},
      {"zo_metatables['test.Thing'].__index({}, 'f')", "Expecting a value of type test.Thing at position 1"},
      {"zo_metatables['test.Thing'].__newindex(1, 'f', 2)", "Expecting a value of type test.Thing at position 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(error(c.code), c.message) << c.code;
  // Lua calls __newindex with the object, the key and the value, which makes the value argument 3.
  EXPECT_NE(error("t.f = 'x'").find("bad argument #3"), std::string::npos);
  EXPECT_EQ(eval("t.colour"), "blue") << "a refused value leaves the field as it was";
}

// Each error raised on a coroutine's behalf must come back to its resume: an
// error raised on another thread's stack unwinds past the resume and takes
// the engine down.
TEST_F(Binding, ErrorsInsideCoroutinesReturnToTheirResume) {
  // resumed gives the status and the message of a coroutine that runs f. The method call binds
  // tighter than the concatenation, so gsub strips the position from the message alone, and its
  // second result, the number of replacements, is dropped. The two nodes are placed under zo.root
  // for the cases that run actions and send events.
  ASSERT_EQ(error("function resumed(f)\n"
                  "  local ok, message = coroutine.resume(coroutine.create(f))\n"
                  "  return tostring(ok) .. ' ' .. tostring(message):gsub('^test:%d+: ', '')\n"
                  "end\n"
                  "node = zo.Wrap() mover = zo.Wrap():Translate(0, 0) zo.root.child = zo.Layer(node, mover)\n"
                  "ps = zo.ParticleSystem(zo.TexturedNode(), 10, -1, 2)\n"),
            "");
  struct Case {
    const char* code;
    const char* result;
  };
  const Case cases[] = {
      {"ps.img = nil", "false img cannot be set to nil"},
      {"box2d.World():Body{}.x = 1e30", "false Invalid value for field 'x': 1e+30"},
      {"box2d.World():Body{x = 'left'}", "false bad argument #1 to 'Body' (field 'x': number expected, got string)"},
      {"node.child = 5", "false Attempt to assign non-userdata value to field 'child'"},
      {"zo.AddAction(node, function() error('in action', 0) end) zo.ExecuteActions(1)", "false in action"},
      {"zo.AddTween(mover, 'x', 1, 0.5, 0, nil, function() error('in on-done', 0) end) zo.ExecuteActions(1)",
       "false in on-done"},
      {"node:KeyDown(function() error('in handler', 0) end)\n"
       "zo.PropagateEvent(zo.root, zo.Event{event = 'key_down', key = 'A'})",
       "false in handler"},
  };
  // The leading "false" in each expected text is the status from coroutine.resume, so a match
  // shows that the error stopped there.
  for (const Case& c : cases)
    EXPECT_EQ(eval(std::string("resumed(function() ") + c.code + " end)"), c.result) << c.code;
  // The main thread carries on as before.
  EXPECT_EQ(eval("ps.img ~= nil and 1 + 1"), "2");
}

TEST_F(Binding, ObjectFieldsAndExtraFields) {
  ASSERT_EQ(error("t = test.Thing() u = test.Thing() t.other = u"), "");
  EXPECT_EQ(eval("t.other == u"), "true");
  lua_getglobal(L, "t");
  lua_getglobal(L, "u");
  // t is at -2 and u at -1. The setter must have stored the address of u's own userdata, not that
  // of a copy.
  EXPECT_EQ(static_cast<TestThing*>(lua_touserdata(L, -2))->other, lua_touserdata(L, -1));
  lua_pop(L, 2);
  EXPECT_EQ(error("t.other = nil"), "");
  EXPECT_EQ(eval("t.other"), "nil");
  // Extra fields are per object; assigning a method's name stores a field
  // that reading never returns.
  EXPECT_EQ(error("t.note = 'mine' t.Poke = 1"), "");
  EXPECT_EQ(eval("t.note .. tostring(u.note)"), "minenil");
  EXPECT_EQ(eval("type(t.Poke)"), "function");
}

// The chain is outer, then inner, then n. Only n has angle and Turn, so whatever outer answers for
// them has passed through two wraps.
TEST_F(Binding, WrapChainsForwardFieldsAndMethods) {
  ASSERT_EQ(error("n = test.Node() inner = zo.Wrap(n) outer = zo.Wrap{child = inner}"), "");
  EXPECT_EQ(error("outer.angle = 30"), "");
  EXPECT_EQ(eval("n.angle .. ' ' .. outer.angle .. ' ' .. inner.angle"), "30 30 30");
  // A method found down the chain is bound to the node that has it.
  EXPECT_EQ(eval("outer:Turn(15) == n"), "true");
  // The 30 written through outer plus the 15 from Turn, both landing on n.
  EXPECT_EQ(eval("n.angle"), "45");
  // The child's extra fields are not forwarded; a new name stays on the wrap.
  EXPECT_EQ(error("n.extra = 1 outer.own = 2"), "");
  EXPECT_EQ(eval("tostring(outer.extra) .. outer.own .. tostring(n.own)"), "nil2nil");
  EXPECT_EQ(eval("zo.Wrap(nil).child"), "nil");
  EXPECT_EQ(error("outer.ro = 1"), "");  // not a field anywhere on the chain
  // A read-only field further down the chain refuses the write; it does not turn into an extra
  // field on the wrap, as an unknown name does.
  EXPECT_EQ(error("outer.activations = 1"), "Attempt to set readonly field 'activations'");
  lua_getglobal(L, "outer");
  // Pushes the node that holds the field. With n pushed after it, the two top values must be the
  // same object; popping both leaves outer on the stack for the next lookup.
  zoLuaFindFieldOwner(L, -1, "angle", &ZOSceneNode_type_def);
  lua_getglobal(L, "n");
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  lua_pop(L, 2);
  zoLuaFindFieldOwner(L, -1, "Turn", &ZOSceneNode_type_def);  // methods are not data fields
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
  float (*get)(ZOObject*) = nullptr;
  void (*set)(ZOObject*, float) = nullptr;
  lua_getglobal(L, "n");
  // The lookup yields plain C functions that take the object, so a field can be read and written
  // without going through Lua.
  zoLuaGetFloatGetterAndSetter(L, -1, "angle", &get, &set);
  ASSERT_NE(get, nullptr);
  set(static_cast<ZOObject*>(lua_touserdata(L, -1)), 5);
  EXPECT_EQ(get(static_cast<ZOObject*>(lua_touserdata(L, -1))), 5);
  int (*iget)(ZOObject*) = nullptr;
  void (*iset)(ZOObject*, int) = nullptr;
  // angle is a float, and asking for int access gives no functions instead of converting ones.
  zoLuaGetIntGetterAndSetter(L, -1, "angle", &iget, &iset);
  EXPECT_EQ(iget, nullptr);
  EXPECT_EQ(iset, nullptr);
  // Removes n and the outer that has stayed beneath it since the first lookup.
  lua_pop(L, 2);
}

TEST_F(Binding, ActivationThroughWraps) {
  ASSERT_EQ(error("n = test.Node() w = zo.Wrap() w2 = zo.Wrap(w)"), "");
  EXPECT_EQ(error("w.child = n"), "");
  EXPECT_EQ(eval("n.active"), "0") << "setting a child of an inactive wrap changes no counts";
  EXPECT_EQ(error("w2:Activate()"), "");
  // The digits are active, then activations. Activating w2 reached n through w, giving 1 and 1.
  EXPECT_EQ(eval("n.active .. n.activations"), "11");
  EXPECT_EQ(error("w2:Activate()"), "Scene node already active");
  // n is active only through its parent here. A script's Deactivate must match an Activate called
  // on the node itself, so it cannot take away the parent's hold.
  EXPECT_EQ(error("n:Deactivate()"), "Scene node not active");
  EXPECT_EQ(error("n:Activate()"), "");
  // A second hold raises active to 2, but the hook does not run again.
  EXPECT_EQ(eval("n.active .. n.activations"), "21");
  EXPECT_EQ(error("w.child = nil"), "");
  // Detaching n gives up the parent's hold and leaves the one from its own Activate.
  EXPECT_EQ(eval("n.active"), "1");
  EXPECT_EQ(error("n:Deactivate() w.child = n"), "");
  // Deactivate brought the count to 0, so joining the active wrap again is a fresh activation:
  // active is 1 and the hook has now run twice.
  EXPECT_EQ(eval("n.active .. n.activations"), "12");
  EXPECT_EQ(error("n.action_speed = 0.5 w2:Pause()"), "");
  EXPECT_EQ(eval("n.action_speed .. w.action_speed"), "00");
  EXPECT_EQ(error("w2:Resume()"), "");
  // Resume sets the speed to 1; the 0.5 from before the pause is not restored.
  EXPECT_EQ(eval("n.action_speed"), "1");
  EXPECT_EQ(error("w.action_speed = 0.25"), "");
  // An assigned speed spreads down to the child and never up: w2, above w, still has the 1 that
  // Resume gave it.
  EXPECT_EQ(eval("n.action_speed .. ' ' .. w2.action_speed"), "0.25 1");
  EXPECT_EQ(error("zo.Wrap():Activate(1)"), "");
  EXPECT_EQ(error("test.Thing():Activate()"), "attempt to call method 'Activate' (a nil value)");
  EXPECT_EQ(error("zo_metatables['zo.Wrap'].Activate(test.Thing())"),
            "Expecting a value of type zo.SceneNode at position 1");
  EXPECT_EQ(error("zo_metatables['zo.Wrap'].Activate()"), "Expecting at least 1 args, got 0.");
}

TEST_F(Binding, SceneCannotContainItself) {
  ASSERT_EQ(error("a = zo.Wrap() b = zo.Wrap(a) c = zo.Hidden(b)"), "");
  EXPECT_EQ(error("a.child = a"), "A scene node cannot contain itself");
  // The graph is c, then b, then a, so this would close a loop two levels up; the check has to
  // look beyond the direct child.
  EXPECT_EQ(error("a.child = c"), "A scene node cannot contain itself");
  EXPECT_EQ(eval("a.child"), "nil") << "a refused assignment leaves the graph unchanged";
  EXPECT_EQ(error("a.child = zo.Wrap()"), "");
  // Once detached, the former parent may hold its former holder.
  EXPECT_EQ(error("b.child = nil a.child = b"), "");
  // The link between the two is now reversed, with a holding b, so the assignment that was fine at
  // the start has become the loop.
  EXPECT_EQ(error("b.child = a"), "A scene node cannot contain itself");
  // Neither a layer that has let go of a nor the emptied c counts as a holder any more, so a may
  // take c.
  EXPECT_EQ(error("l = zo.Layer(a) l:Remove(a) c.child = nil a.child = c"), "");
  // The same node twice in one layer is sharing, not a loop, and passes. The message comes from
  // the second statement, as a now holds c.
  EXPECT_EQ(error("zo.Layer(a, a) c.child = a"), "A scene node cannot contain itself");
}

// Nothing but the references under test holds the first three objects once the locals are cleared.
// Lua frees a userdata with a finaliser only in a cycle after the one that runs it, hence the
// collections in pairs.
TEST_F(Binding, ReferencesKeepTargetsAliveWeakReferencesDoNot) {
  ASSERT_EQ(error("owner = zo.Wrap()\n"
                  "local target = test.Thing(3)\n"
                  "ref = addref(owner, target)\n"
                  "addnamedref(owner, test.Thing(4), 'named')\n"
                  "local loose = test.Thing(5)\n"
                  "wref = weakref(loose)\n"
                  "wkept = weakref(owner)\n"
                  "loose = nil target = nil\n"
                  "collectgarbage() collectgarbage()\n"),
            "");
  // The digits are the f values, 3 and 4, given at construction, so each reference brought back
  // its own target.
  EXPECT_EQ(eval("getref(owner, ref).f .. getnamedref(owner, 'named').f"), "34");
  EXPECT_EQ(eval("getweakref(wref)"), "nil");
  EXPECT_EQ(eval("getweakref(wkept) == owner"), "true");
  EXPECT_EQ(error("before = live() delref(owner, ref) collectgarbage() collectgarbage()"), "");
  // Exactly one object went away: the named target and the owner must outlive the removal of the
  // other reference.
  EXPECT_EQ(eval("before - live()"), "1");
  EXPECT_EQ(eval("getref(owner, ref)"), "nil");
}

// Describes every metatable as text that two builds can be compared by. Names and keys are sorted
// because pairs has no fixed order, light userdata keys become 'lud' so that no address gets in,
// tables are given by length, strings and booleans by value, and the rest by type.
std::string dump_metatables(lua_State* L) {
  const char* code =
      "local out = {}\n"
      "local names = {} for n in pairs(zo_metatables) do names[#names + 1] = n end table.sort(names)\n"
      "for _, n in ipairs(names) do\n"
      "  local mt = zo_metatables[n]\n"
      "  local keys = {}\n"
      "  for k, v in pairs(mt) do\n"
      "    local kt = type(k) == 'userdata' and 'lud' or tostring(k)\n"
      "    local vt = type(v) == 'table' and ('table#' .. #v) or type(v)\n"
      "    if type(v) == 'string' or type(v) == 'boolean' then vt = tostring(v) end\n"
      "    keys[#keys + 1] = kt .. '=' .. vt\n"
      "  end\n"
      "  table.sort(keys)\n"
      "  out[#out + 1] = n .. ':' .. table.concat(keys, ',')\n"
      "end\n"
      "return table.concat(out, '\\n')\n";
  luaL_dostring(L, code);
  // Copied before the pop, after which Lua may free the string.
  std::string text = lua_tostring(L, -1);
  lua_pop(L, 1);
  return text;
}

TEST_F(Binding, ResetBuildsTheSameMetatables) {
  std::string first = dump_metatables(L);
  // Guards the comparison below: two dumps that both failed could otherwise match.
  EXPECT_NE(first.find("test.Thing:"), std::string::npos);
  zoLuaReset();
  // The fixture's pointer belongs to the state before the reset, so it must be fetched again
  // before anything uses L.
  L = zoLuaState();
  EXPECT_EQ(dump_metatables(L), first);
}

// Faulty registrations end the program with exit code 1 and a message instead of raising a Lua
// error. EXPECT_EXIT runs its block in a child process, so a bad entry registered there does not
// reach the next check or the other tests.
TEST(RegistryDeathTest, ProgrammingErrorsStopSetUp) {
  TempDir game;
  game.write("config.lua", "zo.config.short_name = 'x'\n");
  std::string prefix = game.path();
  auto setup = [&] {
    zoSetResourcePrefix(prefix.c_str());
    zoLuaSetup();
  };
  static const ZOTypeDef orphan = {"TestOrphan", "test.Orphan", "test.Nobody", 8, nullptr};
  EXPECT_EXIT(
      {
        ZORegisterType r(&orphan);
        setup();
      },
      testing::ExitedWithCode(1), "^Error: Parent test.Nobody for type test.Orphan not registered\nzoffi:[0-9]+: ABORTING\n$");
  // The C++ name and the parent are fine; only the script name repeats that of TestThing, and that
  // alone makes it a duplicate.
  static const ZOTypeDef twin = {"TestTwin", "test.Thing", "zo.Object", 8, nullptr};
  EXPECT_EXIT(
      {
        ZORegisterType r(&twin);
        setup();
      },
      testing::ExitedWithCode(1), "^Error: Duplicate entries for type test.Thing\nzoffi:[0-9]+: ABORTING\n$");
  // Creating the field raises nothing. Its value type is looked up by class name during set-up,
  // and no type is registered as TestGhost.
  EXPECT_EXIT(
      {
        ZORegisterField r(zoAccessorField_object("TestThing", "ghost", 1, get_other, set_other, "TestGhost"));
        setup();
      },
      testing::ExitedWithCode(1), "^Unable to find value type TestGhost for field ghost on TestThing\nzoffi:[0-9]+: ABORTING\n$");
}

}  // namespace
