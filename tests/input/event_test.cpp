// Propagation of events through the scene graph, driven from scripts.
#include <gtest/gtest.h>

#include "input/entry.h"
#include "input/gamepad.h"
#include "object/lua_state.h"
#include "render/screen.h"
#include "support/script_host.h"

namespace {

class Events : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    setup();
    // got: what the handlers saw, in order.
    ASSERT_EQ(run("got = {}\n"
                  "local function round(v) return math.floor(v * 1e4 + 0.5) / 1e4 end\n"
                  "function record(name, result)\n"
                  "  return function(e, node)\n"
                  "    got[#got + 1] = string.format('%s %g %g', name, round(e.x), round(e.y))\n"
                  "    return result\n"
                  "  end\n"
                  "end\n"
                  "function click(x, y, node)\n"
                  "  got = {}\n"
                  "  zo.PropagateEvent(node or zo.root, zo.Event{x = x, y = y, orig_x = x, orig_y = y,\n"
                  "                                           button = 1, event = 'mouse_down'})\n"
                  "  return table.concat(got, '; ')\n"
                  "end\n"),
              "");
  }
};

TEST_F(Events, HandlersAreOfferedTheEventUntilOneConsumesIt) {
  ASSERT_EQ(error("a = zo.Wrap() zo.root.child = a\n"
                  "a:MouseDown(record('first'))\n"
                  "a:PointerDown(record('second'))"),
            "");
  // The most recently added handler is called first; returning nothing consumes.
  EXPECT_EQ(eval("click(1, 2)"), "second 1 2");
  ASSERT_EQ(error("a:Pointer(record('third', false))"), "");
  EXPECT_EQ(eval("click(1, 2)"), "third 1 2; second 1 2");
  ASSERT_EQ(error("b = zo.Wrap() b:MouseDown(record('b', false)) c = zo.Wrap() c:Event(record('c', 0))\n"
                  "zo.root.child = zo.Layer(b, c)"),
            "");
  // Front-most (the constructor's first argument) first; false goes on to
  // the next matched handler on another branch; 0 is true and consumes.
  EXPECT_EQ(eval("click(0, 0)"), "b 0 0; c 0 0");
  EXPECT_EQ(error("c:Event(record('c2', false))"), "");
  EXPECT_EQ(eval("click(0, 0)"), "b 0 0; c2 0 0; c 0 0");
}

TEST_F(Events, AMatchingNodeCapturesTheEvent) {
  ASSERT_EQ(error("child = zo.Wrap() child:MouseDown(record('child'))\n"
                  "parent = zo.Wrap(child) parent:MouseDown(record('parent', false))\n"
                  "zo.root.child = parent"),
            "");
  EXPECT_EQ(eval("click(0, 0)"), "parent 0 0");
  // A key handler on the parent does not capture a mouse event.
  ASSERT_EQ(error("other = zo.Wrap(child) other:Key(record('key')) zo.root.child = other"), "");
  EXPECT_EQ(eval("click(0, 0)"), "child 0 0");
}

TEST_F(Events, PositionsAreMappedIntoEachNodesCoordinates) {
  ASSERT_EQ(error("n = zo.Wrap() n:MouseDown(record('n'))\n"
                  "zo.root.child = n:Translate(10, 20)"),
            "");
  EXPECT_EQ(eval("click(15, 25)"), "n 5 5");
  ASSERT_EQ(error("zo.root.child = n:Rotate(90, 1, 0)"), "");
  EXPECT_EQ(eval("click(1, 1)"), "n 2 0");
  // A flattened scale passes no pointer events; depth scales neither.
  ASSERT_EQ(error("zo.root.child = n:Scale(0, 1)"), "");
  EXPECT_EQ(eval("click(1, 1)"), "");
  ASSERT_EQ(error("k = zo.Wrap() k:Key(record('key')) zo.root.child = k:Scale(1, 1, 2)"), "");
  EXPECT_EQ(eval("click(1, 1)"), "");
  EXPECT_EQ(eval("(function() got = {} zo.root:PropagateEvent(zo.Event{event = 'key_down', key = 'A'}) "
                 "return table.concat(got) end)()"),
            "key 0 0");
}

TEST_F(Events, HitAreasIncludeTheirEdges) {
  ASSERT_EQ(error("n = zo.Wrap() zo.AddMouseDownHandler(n, record('n'), -1, -1, 1, 1) zo.root.child = n"), "");
  EXPECT_EQ(eval("click(1, 1)"), "n 1 1");
  EXPECT_EQ(eval("click(-1, -1)"), "n -1 -1");
  EXPECT_EQ(eval("click(1.01, 0)"), "");
  // Only the left edge is required; the rest default to +-1000000.
  ASSERT_EQ(error("m = zo.Wrap() m:MouseDown(record('m'), 5) zo.root.child = m"), "");
  EXPECT_EQ(eval("click(6, -999999)"), "m 6 -999999");
  EXPECT_EQ(eval("click(4, 0)"), "");
}

TEST_F(Events, ExclusiveReceiversAndPausedNodes) {
  ASSERT_EQ(error("inner = zo.Wrap() inner:MouseDown(record('inner'))\n"
                  "outer = zo.Wrap(inner:Translate(1, 0)) outer:Mouse(record('outer', false))\n"
                  "side = zo.Wrap() side:MouseDown(record('side'))\n"
                  "zo.root.child = zo.Layer(outer, side)"),
            "");
  EXPECT_EQ(eval("click(0, 0)"), "outer 0 0; side 0 0");
  ASSERT_EQ(error("inner:Exclusive()"), "");
  // Only inner's subtree is tested, but positions are still mapped on the way.
  EXPECT_EQ(eval("click(0, 0)"), "inner -1 0");
  ASSERT_EQ(error("zo.MakeSceneNodeExclusive(side, false)"), "");
  EXPECT_EQ(eval("click(0, 0)"), "inner -1 0");
  ASSERT_EQ(error("inner:Exclusive(false)"), "");
  EXPECT_EQ(eval("click(0, 0)"), "outer 0 0; side 0 0");
  EXPECT_EQ(error("zo.Wrap():Exclusive()"), "scene node not active");
  // Deactivating the exclusive receiver clears it.
  ASSERT_EQ(error("inner:Exclusive() zo.root.child = side"), "");
  EXPECT_EQ(eval("click(0, 0)"), "side 0 0");
  // A paused node and everything below it receive nothing.
  ASSERT_EQ(error("zo.root.child = zo.Layer(outer, side) outer:Pause()"), "");
  EXPECT_EQ(eval("click(0, 0)"), "side 0 0");
  ASSERT_EQ(error("outer:Resume()"), "");
  EXPECT_EQ(eval("click(0, 0)"), "outer 0 0; side 0 0");
}

TEST_F(Events, HandlerEntriesCheckTheirArguments) {
  struct Case {
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {"zo.AddMouseDownHandler(zo.Wrap(), 3)", "argument not a function"},
      {"zo.AddKeyHandler(zo.Wrap())", "Expecting at least 2 args, got 1."},
      {"zo.AddKeyHandler({}, print)", "Expecting a value of type zo.SceneNode at position 1"},
      {"zo.PropagateEvent(zo.root, {})", "Expecting a value of type zo.Event at position 2"},
      {"zo.MakeSceneNodeExclusive()", "Expecting at least 1 args, got 0."},
  };
  for (const Case& c : cases) EXPECT_EQ(error(c.code), c.message) << c.code;
  EXPECT_EQ(eval("(function() local n = zo.Wrap() return n:MouseDown(print) == n end)()"), "true");
  EXPECT_EQ(eval("zo.Event{event = 'touch_move', key = 'del'}.key"), "del");
  EXPECT_EQ(eval("zo.Event(1, 2, 3, 4, 5, 6, ']', 'key_up').event"), "key_up");
  EXPECT_EQ(eval("table.concat(zo_metatables['zo.Event'], ',')"), "x,y,orig_x,orig_y,button,touch,key,event");
}

TEST_F(Events, ErrorsAndCollectedNodesLeaveNothingPending) {
  // A handler that fails: the error reaches the caller, and the next
  // propagation works normally.
  ASSERT_EQ(error("n = zo.Wrap() n:MouseDown(record('n')) n:MouseDown(function() error('boom', 0) end)\n"
                  "zo.root.child = n"),
            "");
  EXPECT_EQ(error("click(0, 0)"), "boom");
  // A node collected while its handler waits to be offered the event.
  ASSERT_EQ(error("victim = zo.Wrap() victim:MouseDown(record('victim'))\n"
                  "killer = zo.Wrap() killer:MouseDown(function()\n"
                  "  if victim then zo.root.child:Remove(victim) victim = nil end\n"
                  "  collectgarbage() collectgarbage()\n"
                  "  return false end)\n"
                  "zo.root.child = zo.Layer(killer, victim)"),
            "");
  EXPECT_EQ(eval("click(0, 0)"), "");
  EXPECT_EQ(eval("click(0, 0)"), "");
}

// A handler stays alive while any queue holds it: an enclosing propagation's
// or a second match of its own node. (Under the sanitizer build, or with
// MALLOC_PERTURB_, a handler freed too early shows up here.)
TEST_F(Events, CollectedHandlersOutliveEveryQueueThatHoldsThem) {
  // Nested: the outer queue is a, y, x; a propagates through the inner layer,
  // where y removes x and collects it while both queues still hold x's handler.
  ASSERT_EQ(error("x = zo.Wrap() x:MouseDown(record('x', false))\n"
                  "y = zo.Wrap() y:MouseDown(function(e)\n"
                  "  got[#got + 1] = 'y'\n"
                  "  if x then inner:Remove(x) x = nil end\n"
                  "  collectgarbage() collectgarbage()\n"
                  "  return false end)\n"
                  "inner = zo.Layer(y, x)\n"
                  "a = zo.Wrap() a:MouseDown(function(e)\n"
                  "  got[#got + 1] = 'a'\n"
                  "  zo.PropagateEvent(inner, zo.Event{event = 'mouse_down', button = 1})\n"
                  "  return false end)\n"
                  "zo.root.child = zo.Layer(a, inner)"),
            "");
  EXPECT_EQ(eval("click(0, 0)"), "a; y; y");
  EXPECT_EQ(eval("click(0, 0)"), "a; y; y");

  // Reachable twice: the queue is n, m, n; n passes the event on, m removes
  // n and collects it while the second copy still waits.
  ASSERT_EQ(error("n = zo.Wrap() n:MouseDown(record('n', false))\n"
                  "m = zo.Wrap() m:MouseDown(function(e)\n"
                  "  got[#got + 1] = 'm'\n"
                  "  if n then twice:Remove(n) twice:Remove(n) n = nil end\n"
                  "  collectgarbage() collectgarbage()\n"
                  "  return false end)\n"
                  "twice = zo.Layer(n, m, n)\n"
                  "zo.root.child = twice"),
            "");
  EXPECT_EQ(eval("twice:Size()"), "3");
  EXPECT_EQ(eval("click(0, 0)"), "n 0 0; m");
  EXPECT_EQ(eval("twice:Size() .. ' ' .. click(0, 0)"), "1 m");
}

TEST_F(Events, HostEventsReachTheHandleEventHook) {
  ASSERT_EQ(error("seen = {} function zo.HandleEvent(e) seen[#seen + 1] = e.event .. ' ' .. e.key .. ' ' .. "
                  "e.button .. ' ' .. e.touch end"),
            "");
  zoLuaKeyDown(ZO_KEY_ESC);
  zoLuaMouseDown(3, 0, 0);
  zoLuaTouchDown(77, 0, 0);
  zoLuaTouchMove(77, 1, 1);
  zoLuaTouchUp(77, 1, 1);
  zoLuaTouchUp(78, 1, 1);  // never down: nothing
  EXPECT_EQ(eval("table.concat(seen, ', ')"),
            "key_down esc 0 0, mouse_down unknown 3 0, touch_down unknown 0 1, touch_move unknown 0 1, "
            "touch_up unknown 0 1");
  // A ninth touch is logged and numbered 0; its moves and ups produce nothing.
  ASSERT_EQ(run("seen = {}"), "");
  for (int id = 1; id <= 8; ++id) zoLuaTouchDown(id, 0, 0);
  testing::internal::CaptureStderr();
  zoLuaTouchDown(9, 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: too many touches\n");
  zoLuaTouchMove(9, 1, 1);
  zoLuaTouchUp(9, 1, 1);
  EXPECT_EQ(eval("#seen .. ' ' .. seen[9]"), "9 touch_down unknown 0 0");
  // Without the hook, input is dropped.
  ASSERT_EQ(run("zo.HandleEvent = nil seen = {}"), "");
  zoLuaKeyUp(ZO_KEY_A);
  EXPECT_EQ(eval("#seen"), "0");
  zoResetInput();
}

// A minimised window reports a size of 0: positions keep the mapping of the
// last window that had pixels, and stay finite.
TEST_F(Events, AWindowWithoutPixelsKeepsTheLastMapping) {
  ASSERT_EQ(error("seen = {}\n"
                  "function zo.HandleEvent(e)\n"
                  "  local x, y = zo.MousePosition()\n"
                  "  seen[#seen + 1] = string.format('%s %.4f %.4f at %.4f %.4f', e.event, e.x, e.y, x, y)\n"
                  "end"),
            "");
  zoLuaSetInitialized(true);  // resizes refit the viewport, as after the first frame
  struct Case {
    bool letterbox;
    int width, height;
  };
  const Case cases[] = {{false, 0, 0}, {false, 0, 600}, {false, 800, 0}, {true, 0, 0}, {true, 0, 600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.letterbox << " " << c.width << "x" << c.height);
    zoSetLetterBox(c.letterbox);
    zoLuaResizeWindow(1200, 640);  // wider than the design: a widened world or bars
    ASSERT_EQ(run("seen = {}"), "");
    zoLuaMouseMove(300, 160);
    zoLuaMouseDown(1, 900, 480);
    std::string sized = eval("table.concat(seen, ', ')");
    ASSERT_EQ(run("seen = {}"), "");
    zoLuaResizeWindow(c.width, c.height);
    zoLuaMouseMove(300, 160);
    zoLuaMouseDown(1, 900, 480);
    EXPECT_EQ(eval("table.concat(seen, ', ')"), sized);
    EXPECT_EQ(eval("string.format('%.4f %.4f', zo.MousePosition())"), sized.substr(sized.rfind(" at ") + 4));
    // The window's own size is still what it reported.
    int w, h;
    zoGetScreenSize(&w, &h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
  zoLuaSetInitialized(false);
  zoResetInput();
}

// Polling answers what the events delivered so far say, and a handler
// already sees the state its own event left.
TEST_F(Events, PollingFollowsTheDeliveredEvents) {
  ASSERT_EQ(error("seen = {}\n"
                  "function zo.HandleEvent(e)\n"
                  "  local x, y = zo.MousePosition()\n"
                  "  local at = e.event:find('mouse') and (x == e.orig_x and y == e.orig_y and ' here' or ' elsewhere') or ''\n"
                  "  seen[#seen + 1] = string.format('%s A=%s 3=%s 1=%s%s', e.event, tostring(zo.IsKeyDown('A')),\n"
                  "    tostring(zo.IsMouseDown(3)), tostring(zo.IsMouseDown(1)), at)\n"
                  "end"),
            "");
  EXPECT_EQ(eval("tostring(zo.IsKeyDown('A') or zo.IsMouseDown(1))"), "false");
  zoLuaKeyDown(ZO_KEY_A);
  zoLuaMouseDown(3, 100, 50);
  zoLuaMouseMove(120, 60);
  zoLuaKeyUp(ZO_KEY_A);
  zoLuaMouseUp(3, 130, 70);
  EXPECT_EQ(eval("table.concat(seen, ', ')"),
            "key_down A=true 3=false 1=false, mouse_down A=true 3=true 1=false here, "
            "mouse_move A=true 3=true 1=false here, key_up A=false 3=true 1=false, "
            "mouse_up A=false 3=false 1=false here");
  // The state follows input that no script hears, too.
  ASSERT_EQ(run("zo.HandleEvent = nil"), "");
  zoLuaKeyDown(ZO_KEY_SPACE);
  zoLuaMouseDown(1, 10, 10);
  zoLuaKeyDown(ZO_KEY_UNKNOWN);
  zoLuaMouseDown(0, 10, 10);  // a button the host could not name
  EXPECT_EQ(eval("tostring(zo.IsKeyDown('space')) .. tostring(zo.IsMouseDown(1)) .. tostring(zo.IsKeyDown('7'))"),
            "truetruefalse");
  // A new window hears no release for what was held in the old one.
  zoForgetHeldInput();
  EXPECT_EQ(eval("tostring(zo.IsKeyDown('space')) .. tostring(zo.IsMouseDown(1))"), "falsefalse");
  zoResetInput();
  EXPECT_EQ(eval("select('#', zo.MousePosition())"), "2");

  struct Case {
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {"zo.IsKeyDown('a')", "Unknown key: a"},
      {"zo.IsKeyDown('unknown')", "Unknown key: unknown"},
      // Not "A" with something after it: no key's name holds a zero byte.
      {"zo.IsKeyDown('A\\0B')", "Unknown key: A\\0B"},
      {"zo.IsKeyDown('A\\0')", "Unknown key: A\\0"},
      {"zo.IsKeyDown('\\0')", "Unknown key: \\0"},
      {"zo.IsKeyDown({})", "Expecting a string argument"},
      {"zo.IsKeyDown()", "Expecting at least 1 args, got 0."},
      {"zo.IsMouseDown(0)", "Mouse button must be 1-8"},
      {"zo.IsMouseDown(9)", "Mouse button must be 1-8"},
      {"zo.IsMouseDown()", "Expecting at least 1 args, got 0."},
  };
  for (const Case& c : cases) EXPECT_EQ(error(c.code), c.message) << c.code;
  // The names that zo.ClearFuncs clears stay free for games.
  EXPECT_EQ(eval("tostring(zo.KeyDown or zo.KeyUp or zo.PointerDown or zo.PointerUp or zo.PointerMove)"), "nil");
}

// Typed text is an event of its own, propagated like a key: text handlers
// and catch-all handlers see it, key handlers do not.
TEST_F(Events, TypedTextAndRepeatsTravelLikeKeys) {
  ASSERT_EQ(error("seen = {}\n"
                  "local function note(tag, result) return function(e)\n"
                  "  seen[#seen + 1] = tag .. ' ' .. e.event .. ' ' .. (e.text ~= '' and e.text or e.key) .. "
                  "(e.is_repeat and ' repeat' or '')\n"
                  "  return result end end\n"
                  "keys = zo.Wrap():Key(note('key'))\n"
                  "typed = zo.Wrap():Text(note('text', false))\n"
                  "all = zo.Wrap():Event(note('any', false))\n"
                  "zo.root.child = zo.Layer(all, keys, typed)"),
            "");
  zoLuaText("\xc3\xa9");
  zoLuaKeyDown(ZO_KEY_BACKSPACE);
  zoLuaKeyDown(ZO_KEY_BACKSPACE, true);
  zoLuaKeyUp(ZO_KEY_BACKSPACE);
  EXPECT_EQ(eval("table.concat(seen, ', ')"),
            "any text \xc3\xa9, text text \xc3\xa9, any key_down backspace, key key_down backspace, "
            "any key_down backspace repeat, key key_down backspace repeat, any key_up backspace, key key_up backspace");
  // The fields of the script's own events, and text that is not UTF-8 as a
  // script may make it.
  EXPECT_EQ(eval("zo.Event{event = 'text', text = 'hi'}.text .. ' ' .. tostring(zo.Event().is_repeat) .. "
                 "zo.Event().text"),
            "hi false");
  EXPECT_EQ(error("zo.AddTextHandler(zo.Wrap(), 5)"), "argument not a function");
  zoResetInput();
}

// Every key name polls, and the rest of the keyboard is held and released
// like letters.
TEST_F(Events, EveryKeyNamePolls) {
  for (int k = 1; k < ZO_NUM_KEYS; ++k) {
    const std::string name = zoKeyName(k);
    std::string quoted;
    for (char c : name) quoted += c == '\\' || c == '\'' ? std::string("\\") + c : std::string(1, c);
    zoLuaKeyDown(static_cast<ZOKey>(k));
    EXPECT_EQ(eval("zo.IsKeyDown('" + quoted + "')"), "true") << name;
    zoLuaKeyUp(static_cast<ZOKey>(k));
    EXPECT_EQ(eval("zo.IsKeyDown('" + quoted + "')"), "false") << name;
  }
  EXPECT_EQ(error("zo.IsKeyDown('F1')"), "Unknown key: F1");
  zoResetInput();
}

TEST_F(Events, GamePadAndAccelerometer) {
  struct Case {
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {"zo.ReadGamePadState(5, 'A')", "First arg must be 1-4"},
      {"zo.ReadGamePadState(0, 'A')", "First arg must be 1-4"},
      {"zo.ReadGamePadState('x', 'A')", "First arg must be 1-4"},
      {"zo.ReadGamePadState(1, 'Z')", "Unknown state: Z"},
      {"zo.ReadGamePadState(1, {})", "Expecting a string argument"},
      {"zo.ReadGamePadState(1)", "Expecting at least 2 args, got 1."},
  };
  for (const Case& c : cases) EXPECT_EQ(error(c.code), c.message) << c.code;
  // Nothing is connected here: absent, axes 0, buttons up.
  EXPECT_EQ(eval("zo.ReadGamePadState(1, 'present')"), "false");
  EXPECT_EQ(eval("zo.ReadGamePadState(2, 'rstick_x') .. zo.ReadGamePadState(4, 'RT')"), "00");
  EXPECT_EQ(eval("zo.ReadGamePadState(3, 'A')"), "false");
  EXPECT_EQ(eval("select('#', zo.SampleAccelerometer()) .. zo.SampleAccelerometer()"), "30");
}

TEST(GamePad, TriggersRestAndPressAlikeInBothLayouts) {
  // The standard mapping runs both triggers from -1 at rest to +1 pressed.
  const float standard_rest[6] = {0, 0, 0, 0, -1, -1}, standard_pressed[6] = {0, 0, 0, 0, 1, 1};
  // The raw layout: the right trigger runs the other way.
  const float raw_rest[6] = {0, 0, 0, 0, -1, 1}, raw_pressed[6] = {0, 0, 0, 0, 1, -1};
  for (const char* trigger : {"LT", "RT"}) {
    EXPECT_EQ(zoGamePadAxis(trigger, standard_rest, 6, true), -1) << trigger;
    EXPECT_EQ(zoGamePadAxis(trigger, standard_pressed, 6, true), 1) << trigger;
    EXPECT_EQ(zoGamePadAxis(trigger, raw_rest, 6, false), -1) << trigger;
    EXPECT_EQ(zoGamePadAxis(trigger, raw_pressed, 6, false), 1) << trigger;
  }
  // Axes the pad lacks read 0, and so do buttons.
  EXPECT_EQ(zoGamePadAxis("RT", raw_rest, 4, false), 0);
  EXPECT_EQ(zoGamePadAxis("A", raw_rest, 6, false), 0);
}

}  // namespace
