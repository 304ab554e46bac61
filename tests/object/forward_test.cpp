// Names read and written through wrap nodes: the binding remembers where a
// name was found down the chain, and must forget it whenever the chain or
// the node's extra fields change. And the metamethods, which scripts can
// reach through getmetatable, refuse receivers that are not their objects.
#include <gtest/gtest.h>

#include <string>

#include "support/script_host.h"

namespace {

class Forwarding : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    setup();
  }
};

TEST_F(Forwarding, RememberedFieldsFollowTheChain) {
  ASSERT_EQ(error("r = zo.Rotate(zo.Rect(0, 0, 1, 1), 10) t = r:Translate(1, 2)"), "");
  EXPECT_EQ(eval("t.angle"), "10");
  EXPECT_EQ(error("t.angle = 20"), "");
  EXPECT_EQ(eval("r.angle .. ' ' .. t.angle"), "20 20");

  // Another child: reads and writes reach the new one.
  ASSERT_EQ(error("r2 = zo.Rotate(zo.Rect(0, 0, 2, 3), 30) t.child = r2"), "");
  EXPECT_EQ(eval("t.angle"), "30");
  EXPECT_EQ(error("t.angle = 40"), "");
  EXPECT_EQ(eval("r.angle .. ' ' .. r2.angle"), "20 40");

  // A change two levels down.
  EXPECT_EQ(eval("t.x2"), "2");
  ASSERT_EQ(error("r2.child = zo.Rect(0, 0, 5, 5)"), "");
  EXPECT_EQ(eval("t.x2"), "5");
  EXPECT_EQ(error("t.x2 = 6"), "");
  EXPECT_EQ(eval("r2.child.x2"), "6");

  // A chain without the field: the name becomes an extra field of the node,
  // which reading then finds before any field further down.
  ASSERT_EQ(error("t.child = zo.Scale(zo.Rect(), 2)"), "");
  EXPECT_EQ(eval("t.angle"), "nil");
  EXPECT_EQ(error("t.angle = 5"), "");
  EXPECT_EQ(eval("t.angle"), "5");
  ASSERT_EQ(error("r3 = zo.Rotate(zo.Rect(), 1) t.child = r3"), "");
  EXPECT_EQ(eval("t.angle"), "5");
  EXPECT_EQ(error("t.angle = 9"), "");  // writing finds the field first
  EXPECT_EQ(eval("r3.angle .. ' ' .. t.angle"), "9 5");

  // Read-only fields stay read-only once remembered.
  ASSERT_EQ(error("img = zo.TexturedNode():Translate(0, 0)"), "");
  EXPECT_EQ(eval("img.left"), "0");
  EXPECT_EQ(error("img.left = 1"), "Attempt to set readonly field 'left'");
  EXPECT_EQ(error("img.left = 1"), "Attempt to set readonly field 'left'");
  EXPECT_NE(error("t.angle = 'x'").find("number expected"), std::string::npos);
  EXPECT_EQ(eval("r3.angle"), "9");
}

TEST_F(Forwarding, RememberedMethodsFollowTheChain) {
  ASSERT_EQ(error("a = zo.Layer() b = zo.Layer() w = zo.Wrap(a):Rotate(5):Translate(0, 0)"), "");
  EXPECT_EQ(error("w:Insert(zo.Rect()) w:Insert(zo.Rect())"), "");
  EXPECT_EQ(eval("a:Size() .. ' ' .. w:Size()"), "2 2");
  // Another layer down the chain: the method is bound to it now.
  ASSERT_EQ(error("w.child.child = zo.Wrap(b)"), "");
  EXPECT_EQ(error("w:Insert(zo.Rect())"), "");
  EXPECT_EQ(eval("a:Size() .. ' ' .. b:Size() .. ' ' .. w:Size()"), "2 1 1");
  // Fields and methods found down the chain do not push each other out.
  EXPECT_EQ(eval("w.angle .. ' ' .. w:Size() .. ' ' .. w.angle .. ' ' .. w:Size()"), "5 1 5 1");
  // Extra fields stored on other objects, a node further down the chain
  // among them, leave the node's remembered names as they are.
  ASSERT_EQ(error("w.child.child.tag = 1 b.tag = 2 zo.Rect().tag = 3"), "");
  EXPECT_EQ(eval("w.angle .. ' ' .. w:Size() .. ' ' .. w.child.child.tag"), "5 1 1");
  ASSERT_EQ(error("w.child.child.Size = 7"), "");
  EXPECT_EQ(eval("w:Size() .. ' ' .. w.child.child.Size"), "1 7");
  // An extra field of that name on the node itself is found first.
  ASSERT_EQ(error("w.Size = 5"), "");
  EXPECT_EQ(eval("w.Size"), "5");
}

TEST_F(Forwarding, MetamethodsRefuseOtherValues) {
  ASSERT_EQ(error("mt = getmetatable(zo.Translate()) rot = getmetatable(zo.Rotate())"), "");
  const std::string translate = "Expecting a value of type zo.Translate at position 1";
  EXPECT_EQ(error("return mt.__index(io.stdout, 'x')"), translate);
  EXPECT_EQ(error("return mt.__index(newproxy(true), 'child')"), translate);
  EXPECT_EQ(error("return mt.__index(zo.Rotate(), 'x')"), translate);
  EXPECT_EQ(error("mt.__newindex(io.stdout, 'x', 1)"), translate);
  EXPECT_EQ(error("mt.__newindex(zo.Rotate(), 'angle', 1)"), translate);
  EXPECT_EQ(error("mt.__gc(io.stdout)"), "Expecting a value of type zo.Object at position 1");
  EXPECT_EQ(error("rot.__gc(newproxy(false))"), "Expecting a value of type zo.Object at position 1");
  EXPECT_EQ(error("return mt.__index({}, 'x')"), translate);
  EXPECT_EQ(error("mt.__gc({})"), "Expecting a value of type zo.Object at position 1");
  // The handle is still usable, and the metamethods still serve their objects.
  EXPECT_EQ(eval("io.type(io.stdout)"), "file");
  EXPECT_EQ(eval("mt.__index(zo.Translate(nil, 3), 'x')"), "3");
}

}  // namespace
