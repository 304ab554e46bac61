// Scene graph behaviour that needs no window: activation, layers, the
// transform nodes' fields and inverse transforms, and the viewport arithmetic.
#include <gtest/gtest.h>

#include <cmath>

#include "render/layer.h"
#include "render/style_nodes.h"
#include "render/screen.h"
#include "render/transform_nodes.h"
#include "support/script_host.h"

namespace {

// Each test gets a fresh Lua state. Tests build nodes in Lua globals through error() and eval(),
// then look at the C++ objects behind those globals.
class Scene : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // setup() reads the resource prefix and config.lua that the base SetUp() prepares, so it has
    // to come second.
    setup();
  }
  // The cast from the userdata's void pointer is unchecked, so T must fit what the global holds.
  // The pointer outlives the pop only because the global still refers to the object; it must not
  // be kept after the global is reassigned and a collection runs.
  template <class T>
  T* node(const char* global) {
    lua_getglobal(L, global);
    T* n = static_cast<T*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return n;
  }
  int active(const char* global) { return node<ZOSceneNode>(global)->active; }
};

// The active field is a count, not a flag: it follows how many active paths lead to a node, and
// the same count has to reach the children below it.
TEST_F(Scene, ActivationThroughLayers) {
  ASSERT_EQ(error("n = zo.Wrap(zo.Wrap()) a = zo.Layer() b = zo.Layer()\n"
                  "zo.root.child = zo.Layer(a, b)\n"
                  "a:Insert(n) b:Insert(n)"),
            "");
  // One activation comes through a and one through b, since both sit in the layer under the root.
  EXPECT_EQ(active("n"), 2);
  EXPECT_EQ(node<ZOWrapNode>("n")->child->active, 2);
  EXPECT_EQ(error("b:Remove(n)"), "");
  EXPECT_EQ(active("n"), 1);
  EXPECT_EQ(error("a:Remove(n)"), "");
  EXPECT_EQ(active("n"), 0);
  EXPECT_EQ(node<ZOWrapNode>("n")->child->active, 0);
  EXPECT_EQ(error("a:Remove(n) a:Remove(zo.Wrap())"), "") << "removing a stranger does nothing";
  // The same node twice: two entries, two references, both removed at once.
  EXPECT_EQ(error("a:Insert(n) a:InsertBack(n)"), "");
  // The two sizes are joined as strings, so "22" is 2 from the method and 2 from the function, not
  // twenty-two.
  EXPECT_EQ(eval("a:Size() .. zo.LayerSize(a)"), "22");
  EXPECT_EQ(active("n"), 2);
  EXPECT_EQ(error("a:Remove(n)"), "");
  EXPECT_EQ(eval("a:Size()"), "0");
  EXPECT_EQ(active("n"), 0);
  // a is still a child of the layer under the root, so switching off the root has to bring its
  // count down from 1 to 0.
  EXPECT_EQ(error("zo.root:Deactivate()"), "");
  EXPECT_EQ(active("a"), 0);
}

TEST_F(Scene, LayerOrderAndErrors) {
  // x is inserted a second time on purpose: InsertAbove(x, z) then has two entries to choose
  // between, and the order below shows which one it takes.
  ASSERT_EQ(error("x, y, z, w = zo.Wrap(), zo.Wrap(), zo.Wrap(), zo.Wrap()\n"
                  "l = zo.Layer(x, y)\n"
                  "l:Insert(x) l:InsertAbove(x, z) l:InsertBelow(y, w)"),
            "");
  // Back to front: the constructor gives [y, x], Insert [y, x, x], above
  // x's first-added entry [y, x, z, x], below y [w, y, x, z, x].
  auto* layer = node<ZOLayer>("l");
  std::vector<ZOSceneNode*> order;
  for (const auto& e : layer->entries) order.push_back(e.node);
  std::vector<ZOSceneNode*> want = {node<ZOSceneNode>("w"), node<ZOSceneNode>("y"), node<ZOSceneNode>("x"),
                                     node<ZOSceneNode>("z"), node<ZOSceneNode>("x")};
  EXPECT_EQ(order, want);
  struct Case {
    const char* code;
    const char* message;
  };
  // Messages are compared without the "test:1: " position, which error() strips. The last two
  // cases cover cycles: l directly in itself, then l inside l2 inside a Wrap inserted into l,
  // which is found only by searching below the new child.
  const Case cases[] = {
      {"l:InsertAbove(zo.Wrap(), x)", "existing node not in layer"},
      {"l:InsertBelow(zo.Wrap(), x)", "existing node not in layer"},
      {"zo.InsertLayerFront(l)", "Expecting at least 2 args, got 1."},
      {"zo.InsertLayerAbove(l, x)", "Expecting at least 3 args, got 2."},
      {"zo.LayerSize()", "Expecting at least 1 args, got 0."},
      {"zo.InsertLayerFront(x, y)", "Expecting a value of type zo.Layer at position 1"},
      {"zo.InsertLayerFront(l, 3)", "Expecting a value of type zo.SceneNode at position 2"},
      {"zo.Layer(x, {})", "Expecting a value of type zo.SceneNode at position 2"},
      {"l:Insert(l)", "A scene node cannot contain itself"},
      {"l2 = zo.Layer(l) l:Insert(zo.Wrap(l2))", "A scene node cannot contain itself"},
  };
  for (const Case& c : cases) EXPECT_EQ(error(c.code), c.message) << c.code;
  // Two entries come from the constructor and one from each of the three insertions.
  EXPECT_EQ(eval("l:Size()"), "5") << "failed insertions leave the layer unchanged";
}

TEST_F(Scene, LayerChildrenLiveAsLongAsTheLayer) {
  // The two Wrap nodes have no Lua variable of their own, so only the layer can keep them from
  // being collected.
  ASSERT_EQ(error("l = zo.Layer(zo.Wrap(), zo.Wrap()) collectgarbage() collectgarbage()"), "");
  EXPECT_EQ(eval("l:Size()"), "2");
  lua_getglobal(L, "l");
  // The layer stays on the Lua stack while its entries are read. Reading a field through each
  // pointer checks the node itself, which the size alone would not.
  for (const auto& e : static_cast<ZOLayer*>(lua_touserdata(L, -1))->entries) EXPECT_EQ(e.node->action_speed, 1);
  lua_pop(L, 1);
}

TEST_F(Scene, TransformNodeFields) {
  struct Case {
    const char* expression;
    const char* value;
  };
  // Several cases join fields without a separator. In "21", scale is 2 while scale_x stays 1, so a
  // uniform scale is kept apart from the axis scales; "231" is scale_x 2, scale_y 3 and an
  // untouched scale of 1. "1101" reads m1, m6, m2 and m16 of the default identity matrix. The last
  // case reads x after a Rotate, whose listed fields have no x, and still gets the 1 given to
  // Translate.
  const Case cases[] = {
      {"zo.Translate(zo.Wrap(), 10, 20).z", "0"},
      {"zo.Wrap():Translate(10, 20).y", "20"},
      {"zo.Scale(zo.Wrap(), 2).scale .. zo.Scale(zo.Wrap(), 2).scale_x", "21"},
      {"zo.Wrap():Scale(2).scale", "2"},
      {"(function() local s = zo.Scale(zo.Wrap(), 2, 3) return s.scale_x .. s.scale_y .. s.scale end)()", "231"},
      {"zo.Scale(zo.Wrap(), {scale = 4}).scale_x", "1"},
      {"zo.Transform().m1 .. zo.Transform().m6 .. zo.Transform().m2 .. zo.Transform().m16", "1101"},
      {"zo.Tint().red .. zo.Tint().alpha", "11"},
      {"zo.BlendMode().mode", "normal"},
      {"zo.TextureMode().mode", "modulate"},
      {"zo.BlendMode(nil, 'multiply').mode", "multiply"},
      {"zo.Rotate(nil, 90, 1, 2).cy", "2"},
      {"zo.Rect(1, 2, 3, 4).x2", "3"},
      {"table.concat(zo_metatables['zo.Rotate'], ',')", "child,angle,cx,cy"},
      {"zo.Wrap():Translate(1, 2):Rotate(30).x", "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expression), c.value) << c.expression;
  ASSERT_EQ(error("b = zo.BlendMode(nil, 'multiply')"), "");
  // The Lua side shows the mode as a string, while the C++ node holds the matching enum value.
  EXPECT_EQ(node<ZOBlendModeNode>("b")->mode, ZO_BLEND_MULTIPLY);
  EXPECT_EQ(error("b.mode = 'sideways'"), "Invalid value for field 'mode': 'sideways'");
}

// inverse_transform takes a point from outside a node into its child's coordinates, in place. It
// returns false for a transform it cannot undo in the plane, and the point must then stay as it
// was.
TEST_F(Scene, InverseTransforms) {
  ASSERT_EQ(error("t = zo.Translate(nil, 10, 20, 5)\n"
                  "r = zo.Rotate(nil, 90, 1, 0)\n"
                  "s = zo.Scale(nil, 2, 4)\n"
                  "flat = zo.Scale(nil, 0, 1)\n"
                  "deep = zo.Scale(nil, 1, 1, 2)\n"
                  "sh = zo.Shear(nil, 0, 0, 1)\n"
                  "m = zo.Transform(nil, 2, 0, 0, 0.5, 0, 1, 0, 1)\n"
                  "singular = zo.Transform(nil, 1, 1, 0, 0, 1, 1)\n"
                  "w = zo.Wrap()"),
            "");
  struct Case {
    const char* node;
    float x, y;
    bool passes;
    float want_x, want_y;
  };
  // For r, (1, 1) is (0, 1) from the centre (1, 0); turning it back by 90 degrees gives (1, 0), so
  // the result is (2, 0). For m, the first four arguments are the row x' = 2x + 0.5, so 2.5 gives
  // 1, and y' = y + 1 takes 3 to 2. flat has a zero x scale, and singular maps both axes to x + y,
  // so neither has an inverse; deep is refused for its z scale of 2.
  const Case cases[] = {
      {"t", 15, 25, true, 5, 5},
      {"r", 1, 1, true, 2, 0},
      {"s", 4, 8, true, 2, 2},
      {"flat", 4, 8, false, 4, 8},
      {"deep", 4, 8, false, 4, 8},
      {"sh", 3, 1, true, 2, 1},  // x' = x + y
      {"m", 2.5f, 3, true, 1, 2},
      {"singular", 1, 1, false, 1, 1},
      {"w", 7, 8, true, 7, 8},
  };
  for (const Case& c : cases) {
    float x = c.x, y = c.y;
    EXPECT_EQ(node<ZOSceneNode>(c.node)->inverse_transform(&x, &y), c.passes) << c.node;
    // The rotation goes through sines and cosines, so results are compared with a tolerance.
    EXPECT_NEAR(x, c.want_x, 1e-5) << c.node;
    EXPECT_NEAR(y, c.want_y, 1e-5) << c.node;
  }
}

TEST_F(Scene, EveryNodeTypeAnswersToTheNodeMethods) {
  // Methods whose functions exist so far must reach every scene-node type.
  EXPECT_EQ(eval("(function()\n"
                 "  local missing = {}\n"
                 "  local methods = {'Draw', 'Translate', 'Rotate', 'Scale', 'Shear', 'Transform', 'Tint',\n"
                 "                   'BlendMode', 'TextureMode', 'Wrap', 'Hidden', 'ContainsPoint',\n"
                 "                   'Activate', 'Deactivate', 'Pause', 'Resume'}\n"
                 "  for name, mt in pairs(zo_metatables) do\n"
                 "    if mt.is['zo.SceneNode'] then\n"
                 "      for _, m in ipairs(methods) do\n"
                 "        if type(mt[m]) ~= 'function' then missing[#missing + 1] = name .. ':' .. m end\n"
                 "      end\n"
                 "    elseif mt.Draw then missing[#missing + 1] = name .. ' has Draw' end\n"
                 "  end\n"
                 "  return #missing == 0 and 'ok' or table.concat(missing, ' ')\n"
                 "end)()"),
            "ok");
  // Insert belongs to layers alone: the joined type names are "function" for the layer and "nil"
  // for the wrap.
  EXPECT_EQ(eval("type(zo.Layer().Insert) .. type(zo.Wrap().Insert)"), "functionnil");
  EXPECT_EQ(eval("zo.Rect():Translate(1, 2):Rotate(3).x"), "1");
  EXPECT_EQ(eval("zo.root.type .. tostring(zo.root.child)"), "zo.Wrapnil");
  // The root is active from the start, so activating it again is an error.
  EXPECT_EQ(error("zo.root:Activate()"), "Scene node already active");
}

TEST(Viewport, AspectAdjustment) {
  struct Case {
    int sw, sh;
    bool letterbox;
    int vx, vy, vw, vh;
    float left, bottom, right, top;
  };
  // All cases use a 960 x 640 design and a 3 x 2 world. At 800 x 600 with letterboxing the height
  // is 640 * 800 / 960 = 533.3, which becomes 534 and leaves bars of 33 rows. Without letterboxing
  // the world grows instead: 3 * 600 / 800 = 2.25 high, so the edges are at 1.125 either way. At
  // 1080 x 640 the width grows to 2 * 1080 / 640 = 3.375.
  const Case cases[] = {
      {480, 320, false, 0, 0, 480, 320, -1.5f, -1, 1.5f, 1},
      {480, 320, true, 0, 0, 480, 320, -1.5f, -1, 1.5f, 1},
      {800, 600, true, 0, 33, 800, 534, -1.5f, -1, 1.5f, 1},
      {800, 600, false, 0, 0, 800, 600, -1.5f, -1.125f, 1.5f, 1.125f},
      {968, 640, false, 0, 0, 968, 640, -1.5f, -1, 1.5f, 1},  // under 1%: stretched
      {1080, 640, false, 0, 0, 1080, 640, -1.6875f, -1, 1.6875f, 1},
      {1280, 640, true, 160, 0, 960, 640, -1.5f, -1, 1.5f, 1},
  };
  for (const Case& c : cases) {
    // The screen settings are global, so each case starts from a reset; the reset after the loop
    // keeps them from reaching later tests.
    zoResetScreen();
    zoSetDesignScreenSize(960, 640);
    zoSetViewPort(-1.5f, -1, 1.5f, 1);
    zoSetLetterBox(c.letterbox);
    zoResizeScreen(c.sw, c.sh);
    // Adjusting twice must not accumulate.
    zoAdjustViewportAspectRatio();
    zoAdjustViewportAspectRatio();
    int vx, vy, vw, vh;
    zoGetScreenViewport(&vx, &vy, &vw, &vh);
    EXPECT_EQ(vx, c.vx) << c.sw << "x" << c.sh;
    EXPECT_EQ(vy, c.vy) << c.sw << "x" << c.sh;
    EXPECT_EQ(vw, c.vw) << c.sw << "x" << c.sh;
    EXPECT_EQ(vh, c.vh) << c.sw << "x" << c.sh;
    EXPECT_FLOAT_EQ(zoGetViewPortLeftEdge(), c.left);
    EXPECT_FLOAT_EQ(zoGetViewPortBottomEdge(), c.bottom);
    EXPECT_FLOAT_EQ(zoGetViewPortRightEdge(), c.right);
    EXPECT_FLOAT_EQ(zoGetViewPortTopEdge(), c.top);
    // The top-left window pixel maps to the top-left of what is shown.
    EXPECT_FLOAT_EQ(zoGetViewPortX(c.vx), c.left);
    // Window rows count downwards while world y grows upwards, so the viewport's first row, such
    // as 33 in the letterboxed 800 x 600 case, gives the top edge.
    EXPECT_FLOAT_EQ(zoGetViewPortY(c.vy), c.top);
  }
  // World units per design pixel follow the game's rectangle, not the widening.
  EXPECT_FLOAT_EQ(zoGetPixelWidth(), 3.0f / 960);
  zoResetScreen();
}

}  // namespace
