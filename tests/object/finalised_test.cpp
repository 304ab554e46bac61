// Objects that scripts reach after the collector finalised them, and field
// entries that scripts move between metatables: every access is refused or
// silently skipped, on the C path and (on LuaJIT) on the fast path, and
// nothing reads or writes the memory of an object that is gone.
#include <gtest/gtest.h>

#include <string>

#include "support/script_host.h"

namespace {

class Finalised : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    setup();
    ASSERT_EQ(error(kHotLoopLua), "");
    // orphan(parent, children, gc): makes a proxy after `parent` and then
    // the children, and drops them all: one collection finalises the
    // children first (the newest), then the proxy, whose finaliser calls
    // gc(parent), then the parent itself.
    ASSERT_EQ(error("function orphan(parent, children, gc)\n"
                    "  local p = newproxy(true)\n"
                    "  getmetatable(p).__gc = function() gc(parent) end\n"
                    "  children(parent)\n"
                    "end\n"),
              "");
  }
};

// A wrap node whose child was finalised (here by calling the finaliser, as a
// script may) refuses reads and writes of the child's fields, also where it
// had remembered where they live.
TEST_F(Finalised, WrapNodesRefuseTheirFinalisedChild) {
  const std::string gone = "The object down the wrap chain has been destroyed";
  ASSERT_EQ(error("c = zo.Translate(nil, 0.5, 0) w = zo.Wrap(c) gc = getmetatable(c).__gc\n"
                  "x = w.x w.y = 0.25"),
            "");
  ASSERT_EQ(eval("x .. ' ' .. c.y"), "0.5 0.25");
  ASSERT_EQ(error("gc(c)"), "");
  EXPECT_EQ(error("return w.x"), gone);
  EXPECT_EQ(error("w.x = 0.75"), gone);
  EXPECT_EQ(error("w.y = 0.75"), gone);
  EXPECT_EQ(eval("w.child ~= nil"), "true");

  // The same in loops compiled with the cache warm when the child goes.
  ASSERT_EQ(error("c2 = zo.Translate(nil, 1, 2) w2 = zo.Wrap(zo.Wrap(c2))"), "");
  EXPECT_EQ(eval("hot(function(i) if i == 200 then gc(c2) end return w2.x end)"), "error at 200: " + gone);
  ASSERT_EQ(error("c3 = zo.Translate(nil, 1, 2) w3 = zo.Wrap(c3)"), "");
  EXPECT_EQ(eval("hot(function(i) if i == 200 then gc(c3) end w3.y = i end)"), "error at 200: " + gone);
  // Loops that write through many nodes learn where the name lives from
  // one node and write through the next: a finalised child is refused there
  // too.
  ASSERT_EQ(error("nodes = {} for i = 1, 300 do nodes[i] = zo.Wrap(zo.Translate()) end\n"
                  "gc(nodes[250].child)"),
            "");
  EXPECT_EQ(eval("hot(function(i) nodes[i].x = i end)"), "error at 250: " + gone);
  EXPECT_EQ(eval("nodes[249].child.x"), "249");

  // A bound method of the child refuses too.
  ASSERT_EQ(error("l = zo.Layer(zo.Rect()) wl = zo.Wrap(l) n = wl:Size() getmetatable(l).__gc(l)"), "");
  EXPECT_EQ(error("return wl:Size()"), "Expecting a value of type zo.Layer at position 1");
}

// A finaliser can attach a node whose own finaliser is still to run in the
// same collection, and whose children are already finalised: the children
// are skipped, and the node leaves the scene when its turn comes, instead of
// stopping the engine.
TEST_F(Finalised, NodesAttachedByAFinaliserLeaveTheSceneWhenFinalised) {
  ASSERT_EQ(error("orphan(zo.Layer(), function(l) l:Insert(zo.Rect():Tint(1, 0, 0)) l:Insert(zo.Wrap()) end,\n"
                  "  function(l) zo.root.child = l end)\n"
                  "orphan(zo.Wrap(), function(w) w.child = zo.Rect():Translate(0.5, 0) end,\n"
                  "  function(w) root2 = zo.Wrap(w) root2:Activate() end)\n"
                  "collectgarbage() collectgarbage()"),
            "");
  // The finalised nodes are no engine objects for scripts any more.
  EXPECT_EQ(eval("getmetatable(zo.root.child)"), "nil");
  EXPECT_EQ(error("zo.root.child:Insert(zo.Rect())"), "attempt to index field 'child' (a userdata value)");
  // The scene goes on: detaching and attaching around them works.
  EXPECT_EQ(error("zo.root.child = zo.Rect() root2.child = nil root2:Deactivate()"), "");
  EXPECT_EQ(error("orphan(zo.Wrap(), function(w) w.child = zo.Layer(zo.Rect()) end,\n"
                  "  function(w) zo.root.child = w zo.root.child = nil w.child = nil end)\n"
                  "collectgarbage() collectgarbage()"),
            "");
  EXPECT_EQ(error("return zo.root.child"), "");
}

// A field entry copied from one type's metatable into another's is refused
// on that type's objects, on both paths and down a wrap chain, instead of
// reading and writing past them.
TEST_F(Finalised, FieldEntriesOnlyServeTheirOwnType) {
  ASSERT_EQ(error("mt = zo_metatables['zo.Random']\n"
                  "mt.end_spin_variance = zo_metatables['zo.ParticleSystem'].end_spin_variance\n"
                  "mt.angle = zo_metatables['zo.Rotate'].angle\n"
                  "r = zo.Random(1)"),
            "");
  const std::string particles = "Expecting a value of type zo.ParticleSystem at position 1";
  EXPECT_EQ(error("return r.end_spin_variance"), particles);
  EXPECT_EQ(error("r.end_spin_variance = 2"), particles);
  EXPECT_EQ(eval("hot(function(i) r.end_spin_variance = i end)"), "error at 1: " + particles);
  EXPECT_EQ(eval("hot(function(i) return r.angle end)"),
            "error at 1: Expecting a value of type zo.Rotate at position 1");
  // Down a wrap chain, and in a constructor's options.
  ASSERT_EQ(error("zo_metatables['zo.Rect'].angle = zo_metatables['zo.Rotate'].angle"), "");
  EXPECT_EQ(error("return zo.Wrap(zo.Rect()).angle"), "Expecting a value of type zo.Rotate down the wrap chain");
  EXPECT_EQ(eval("hot(function(i) zo.Wrap(zo.Rect()).angle = i end)"),
            "error at 1: Expecting a value of type zo.Rotate down the wrap chain");
  EXPECT_EQ(error("zo.Rect{angle = 3}"), "Expecting a value of type zo.Rotate at position 2");
  // Entries that are no field at all are handed back as they are.
  ASSERT_EQ(error("for k, v in pairs(zo_metatables['zo.Wrap']) do\n"
                  "  if type(k) == 'userdata' then zo_metatables['zo.Random'].odd = k end\n"
                  "end"),
            "");
  EXPECT_EQ(eval("type(r.odd)"), "userdata");
  // The types' own fields still answer.
  EXPECT_EQ(eval("zo.Rotate(nil, 30).angle + zo.Random(7).seed"), "37");
}

}  // namespace
