// Field access in loops hot enough for LuaJIT to compile, where the binding
// takes its fast path (object/fast_*.lua): every answer must be the C
// path's, also when what the compiled code assumed changes under it. The
// same tests run on PUC Lua, where only the C path exists.
#include <gtest/gtest.h>

#include <string>

#include "object/binding.h"
#include "render/scene_node.h"
#include "support/script_host.h"

// A node whose `level` refuses negative values through the binding's pending
// error, and whose `count` is an int.
class FastNode : public ZOWrapNode {
 public:
  float level;
  int count;
  bool lit;
  float fixed = 4;
};
ZO_DECLARE_TYPE(FastNode);
ZO_TYPE(FastNode, "test.FastNode", "zo.Wrap");
static float get_level(ZOObject* o) { return static_cast<FastNode*>(o)->level; }
static void set_level(ZOObject* o, float v) {
  if (v < 0) return zoFieldError("level must not be negative, got %g", v);
  static_cast<FastNode*>(o)->level = v;
}
ZO_ACCESSOR_FIELD(FastNode, level, float, get_level, set_level);
ZO_FIELD(FastNode, count);
ZO_FIELD(FastNode, lit);
ZO_READONLY_FIELD(FastNode, fixed);

namespace {

class FastPath : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    setup();
    ASSERT_EQ(error(kHotLoopLua), "");
  }
};

TEST_F(FastPath, FieldsOfEachKindInHotLoops) {
  ASSERT_EQ(error("n = test.FastNode()"), "");
  EXPECT_EQ(eval("hot(function(i) n.level = i / 2 return n.level end)"), "150");
  EXPECT_EQ(eval("hot(function(i) n.count = i + 0.75 return n.count end)"), "300");
  EXPECT_EQ(eval("hot(function(i) n.count = -i - 0.75 return n.count end)"), "-300");
  EXPECT_EQ(eval("hot(function(i) n.count = 2^32 + i return n.count end)"), "300")
      << "converted as the C path converts";
  EXPECT_EQ(eval("hot(function(i) n.lit = i % 2 == 0 and 0 or nil return n.lit end)"), "true");
  EXPECT_EQ(eval("hot(function(i) n.lit = i == 1 return n.lit end)"), "false");
  // Values the fast path leaves to the C path, once the loop is compiled.
  EXPECT_EQ(eval("hot(function(i) n.level = i < 250 and i or tostring(i) return n.level end)"), "300");
  EXPECT_EQ(eval("hot(function(i) n.level = i < 250 and i or 'x' end)"),
            "error at 250: bad argument #3 to 'level' (number expected, got string)");
  EXPECT_EQ(eval("hot(function(i) n.count = i < 250 and i or {} end)"),
            "error at 250: bad argument #3 to 'count' (number expected, got table)");
  // A setter's refusal is raised after it returns, and leaves the field.
  EXPECT_EQ(eval("hot(function(i) n.level = 250 - i end)"), "error at 251: level must not be negative, got -1");
  EXPECT_EQ(eval("n.level"), "0");
  EXPECT_EQ(eval("hot(function(i) n.level = 1 end)"), "nil") << "nothing left pending";
  // Read-only fields, methods, strings and extra fields.
  EXPECT_EQ(eval("hot(function(i) if i == 280 then n.fixed = 1 end return n.fixed end)"),
            "error at 280: Attempt to set readonly field 'fixed'");
  EXPECT_EQ(eval("hot(function(i) return type(n.Activate) end)"), "function");
  EXPECT_EQ(eval("hot(function(i) n.note = i return n.note end)"), "300");
  EXPECT_EQ(eval("hot(function(i) return n.type end)"), "test.FastNode");
}

TEST_F(FastPath, ChainsThatChangeUnderACompiledLoop) {
  ASSERT_EQ(error("r1 = zo.Rotate(zo.Rect(), 1) r2 = zo.Rotate(zo.Rect(), 2) t = zo.Translate(r1)\n"
                  "l1 = zo.Layer(zo.Rect()) l2 = zo.Layer(zo.Rect(), zo.Rect()) w = zo.Wrap(l1)"),
            "");
  // Reads and writes follow the chain as it changes mid-loop.
  EXPECT_EQ(eval("hot(function(i) if i == 200 then t.child = r2 end t.angle = i return r1.angle .. ' ' .. r2.angle end)"),
            "199 300");
  EXPECT_EQ(eval("hot(function(i) if i == 200 then t.child = zo.Scale(zo.Rect()) end return t.angle end)"), "nil");
  EXPECT_EQ(eval("hot(function(i) if i == 150 then t.angle = 'own' elseif i == 200 then t.child = r1 end\n"
                 "  return t.angle end)"),
            "own");
  EXPECT_EQ(eval("r1.angle"), "199") << "the extra field hides the field below from then on";
  // Methods found down the chain are bound to the node that has them now.
  EXPECT_EQ(eval("hot(function(i) if i == 200 then w.child = l2 end return w:Size() end)"), "2");
  EXPECT_EQ(eval("hot(function(i) if i == 250 then w.Size = function() return 'own' end end return w:Size() end)"),
            "own");
  EXPECT_EQ(eval("hot(function(i) return l1:Size() end)"), "1");
  // A child that refers back to its wrap node does not keep it alive.
  lua_register(L, "live", [](lua_State* L) {
    lua_pushinteger(L, zoNumLiveObjects());
    return 1;
  });
  EXPECT_EQ(eval("(function()\n"
                 "  collectgarbage() collectgarbage() local before = live()\n"
                 "  local l = zo.Layer(zo.Rect()) local w = zo.Wrap(l) l.back = w\n"
                 "  hot(function(i) return w:Size() end)\n"
                 "  l, w = nil, nil collectgarbage() collectgarbage()\n"
                 "  return live() - before end)()"),
            "0");
}

TEST_F(FastPath, FinalisedAndForeignObjectsAreRefused) {
  ASSERT_EQ(error("n = zo.Translate(nil, 1, 2) gc = getmetatable(n).__gc mt = getmetatable(n)"), "");
  EXPECT_EQ(eval("hot(function(i) if i == 200 then gc(n) end return n.x end)"),
            "error at 200: attempt to index global 'n' (a userdata value)");
  EXPECT_EQ(eval("hot(function(i) if i == 200 then gc(n) end return mt.__index(n, 'x') end)"),
            "error at 1: Expecting a value of type zo.Translate at position 1");
  // Values that are not this type's objects go to the C path, which refuses
  // them without reading their memory.
  const std::string refused = "error at 1: Expecting a value of type zo.Translate at position 1";
  ASSERT_EQ(error("m = zo.Translate(nil, 3, 4) r = zo.Rotate()"), "");
  EXPECT_EQ(eval("hot(function(i) return mt.__index(m, 'x') end)"), "3");
  EXPECT_EQ(eval("hot(function(i) return mt.__index(r, 'x') end)"), refused);
  EXPECT_EQ(eval("hot(function(i) return mt.__index(newproxy(true), 'x') end)"), refused);
  EXPECT_EQ(eval("hot(function(i) return mt.__index(setmetatable({}, mt), 'x') end)"), refused);
  EXPECT_EQ(eval("hot(function(i) mt.__newindex(io.stdout, 'x', 1) end)"), refused);
  // A light userdata that carries the type's metatable (every light userdata
  // then does) is no object either.
  lua_register(L, "light", [](lua_State* L) {
    lua_pushlightuserdata(L, L);
    return 1;
  });
  EXPECT_EQ(eval("hot(function(i)\n"
                 "  local p = light() debug.setmetatable(p, mt)\n"
                 "  local ok, v = pcall(function() return p.x end)\n"
                 "  debug.setmetatable(p, nil)\n"
                 "  return v end)"),
            "test:3: Expecting a value of type zo.Translate at position 1");
  EXPECT_EQ(eval("hot(function(i) return mt.__index(m, 'x') end)"), "3");
}

// Loops that write through wrap nodes met for the first time (their
// caches cold) do what the C path does, node by node, whatever each one's
// child is.
TEST_F(FastPath, WritesThroughNodesMetForTheFirstTime) {
  ASSERT_EQ(error("nodes = {}\n"
                  "for i = 1, 400 do\n"
                  "  local child = i % 97 == 0 and zo.Scale(zo.Rect()) or i % 89 == 0 and test.FastNode()\n"
                  "    or zo.Rotate(zo.Rect())\n"
                  "  nodes[i] = zo.Translate(i % 83 ~= 0 and child or nil)\n"
                  "end\n"
                  "nodes[150] = zo.Translate() nodes[150].angle = 'extra' nodes[150].child = zo.Rotate(zo.Rect())\n"
                  "function sweep(v)\n"
                  "  for i = 1, #nodes do nodes[i].angle = v(i) end\n"
                  "  local t = {}\n"
                  "  for i = 1, #nodes do\n"
                  "    local n = nodes[i]\n"
                  "    t[#t + 1] = tostring(n.child and rawget(getmetatable(n.child), 'angle') and n.child.angle or n.angle)\n"
                  "  end\n"
                  "  return table.concat(t, ' ', 148, 152) .. ' ' .. t[166] .. ' ' .. t[178] .. ' ' .. t[194] .. ' ' .. t[400]\n"
                  "end"),
            "");
  // Node 166 has no child (the value becomes its extra field), 178 a node
  // without the field (the same), 194 a scale node (the same); 150's extra
  // field does not stop the write reaching its child.
  EXPECT_EQ(eval("sweep(function(i) return i end)"), "148 149 150 151 152 166 178 194 400");
  EXPECT_EQ(eval("nodes[150].angle"), "extra");
  EXPECT_EQ(eval("sweep(function(i) return -i end)"), "-148 -149 -150 -151 -152 -166 -178 -194 -400");
  // Through nodes whose child refuses the value.
  ASSERT_EQ(error("levels = {} for i = 1, 300 do levels[i] = zo.Translate(test.FastNode()) end"), "");
  EXPECT_EQ(eval("hot(function(i) levels[i].level = i < 250 and i or -1 return levels[i].child.level end)"),
            "error at 250: level must not be negative, got -1");
  EXPECT_EQ(eval("levels[249].child.level .. ' ' .. levels[250].child.level"), "249 0");
}

// Methods with a fast form (object/binding_fast.h) answer as their C
// functions, through the receiver's own type, a derived type and a wrap
// node, and leave every refusal to the C function, whose message it is.
TEST_F(FastPath, MethodsWithAFastForm) {
  ASSERT_EQ(error("l = zo.Layer(zo.Rect(), zo.Rect()) w = zo.Wrap(l) e = zo.Layer()\n"
                  "size = l.Size gc = getmetatable(l).__gc"),
            "");
  EXPECT_EQ(eval("hot(function(i) return l:Size() + w:Size() + e:Size() + zo.LayerSize(l, 'extra') end)"), "6");
  EXPECT_EQ(eval("hot(function(i) if i == 200 then l:Insert(zo.Rect()) end return w:Size() end)"), "3");
  const struct {
    const char* call;
    const char* answer;
  } refused[] = {
      {"size()", "error at 1: Expecting at least 1 args, got 0."},
      {"size(i < 250 and l or zo.Rect())", "error at 250: Expecting a value of type zo.Layer at position 1"},
      {"size(i < 250 and l or io.stdout)", "error at 250: Expecting a value of type zo.Layer at position 1"},
      {"size(i < 250 and l or newproxy(true))", "error at 250: Expecting a value of type zo.Layer at position 1"},
      {"size(i < 250 and l or setmetatable({}, getmetatable(l)))",
       "error at 250: Expecting a value of type zo.Layer at position 1"},
      {"size(i < 250 and l or 7)", "error at 250: Expecting a value of type zo.Layer at position 1"},
  };
  for (const auto& r : refused)
    EXPECT_EQ(eval(std::string("hot(function(i) return ") + r.call + " end)"), r.answer) << r.call;
  // A finalised layer (its finaliser called by hand) is no layer any more.
  EXPECT_EQ(eval("hot(function(i) if i == 200 then gc(l) end return size(l) end)"),
            "error at 200: Expecting a value of type zo.Layer at position 1");

  // Number arguments, a boolean result and a fast form that refuses: the
  // same generator gives the same values on every VM and path, sums over
  // the whole loop.
  ASSERT_EQ(error("r = zo.Random(7)"), "");
  const struct {
    const char* step;
    const char* sum;
  } sums[] = {
      {"r:Int(6) + r:Int(10, 20) + r:Int(2.75)", "6005"},
      {"r:Num() + r:Num(5, 10) + r:Num('1')", "2546.4452726198"},
      {"(r:Bool() and 1 or 0) + (zo.NextRandomBool(r, 'extra') and 1 or 0)", "319"},
      {"r:Int('3', 4) + r:Int(1, 2)", "1511"},
  };
  for (const auto& s : sums)
    EXPECT_EQ(eval(std::string("(function() local t = 0 hot(function(i) t = t + ") + s.step + " end) return t end)()"),
              s.sum)
        << s.step;
  EXPECT_EQ(eval("hot(function(i) return r:Int(i < 250 and 5 or 0) end)"),
            "error at 250: Invalid range for a random integer");
  EXPECT_EQ(eval("hot(function(i) return r:Int(1, 2) end)"), "2") << "nothing left refused";
  EXPECT_EQ(eval("hot(function(i) return r:Int() end)"), "error at 1: Expecting at least 2 args, got 1.");
  // Lua names the function in an argument error from the call.
  EXPECT_EQ(eval("hot(function(i) local v = r:Int(i < 250 and 5 or {}) return v end)"),
            "error at 250: bad argument #1 to 'Int' (number expected, got table)");
  EXPECT_EQ(eval("hot(function(i) local v = r:Num(1, i < 250 and 5 or false) return v end)"),
            "error at 250: bad argument #2 to 'Num' (number expected, got boolean)");
}

}  // namespace

// With the whole compiler off the C path is in force again (the fast path's
// FFI calls would be slow in the interpreter), and back on with it; the
// answers are the same on either. PUC Lua has no compiler to switch.
TEST_F(FastPath, TheCompilerSwitchedOffPutsTheCPathInForce) {
  if (eval("jit == nil") == "true") GTEST_SKIP() << "no compiler on this VM";
  ASSERT_EQ(error("n = zo.Translate(nil, 1, 2) l = zo.Layer(zo.Rect()) w = zo.Wrap(l)\n"
                  "function kinds()\n"
                  "  local what = function(f) return debug.getinfo(f, 'S').what end\n"
                  "  return what(getmetatable(n).__index) .. what(getmetatable(n).__newindex) ..\n"
                  "    ' ' .. what(l.Size) .. what(zo.LayerSize) end"),
            "");
  EXPECT_EQ(eval("kinds()"), "LuaLua LuaLua");
  const char* const loop = "hot(function(i) n.x = i return n.x + w:Size() + l:Size() end)";
  EXPECT_EQ(eval(loop), "302");
  ASSERT_EQ(error("jit.off()"), "");
  EXPECT_EQ(eval("kinds()"), "CC CC");
  EXPECT_EQ(eval(loop), "302");
  // One function's switch leaves the paths as they are, and `true` still
  // names the script's own function.
  ASSERT_EQ(error("jit.on() jit.off(function() end); (function() jit.off(true) jit.on(true) end)()"), "");
  EXPECT_EQ(eval("kinds() .. ' ' .. tostring(jit.status())"), "LuaLua LuaLua true");
  EXPECT_EQ(eval(loop), "302");
}
