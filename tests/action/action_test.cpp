// Actions and tweens through the real script host: the runner's pending-time
// and ordering rules, speed and activation, tween steps, easing curves,
// replacement and the library entries' errors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "action/action.h"
#include "action/easing.h"
#include "render/scene_node.h"
#include "support/script_host.h"

// A node with an int field and read-only fields to tween.
class TweenTestNode : public ZOSceneNode {
 public:
  int count;
  // The int and the float read-only field let AddTweenErrors check that a tween refuses both
  // kinds.
  int frozen;
  float fixed;
  // Writable but not a number, so a tween of it must fail for its type and not for being
  // read-only.
  bool flag;
};
ZO_DECLARE_TYPE(TweenTestNode);
ZO_TYPE(TweenTestNode, "test.TweenNode", "zo.SceneNode");
ZO_FIELD(TweenTestNode, count);
ZO_READONLY_FIELD(TweenTestNode, frozen);
ZO_READONLY_FIELD(TweenTestNode, fixed);
ZO_FIELD(TweenTestNode, flag);

namespace {

// Tests share state with their scripts through Lua globals: a script stores its nodes and counters
// there, and the helpers below look them up by name.
class Actions : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    setup();
  }
  // The pointer outlives the pop only because the global still refers to the node; do not keep it
  // across a script that clears the global. The global must hold a node, since num_actions
  // dereferences the result without a check.
  ZOSceneNode* node(const char* global) {
    lua_getglobal(L, global);
    auto* n = static_cast<ZOSceneNode*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return n;
  }
  size_t num_actions(const char* global) {
    ZOSceneNode* n = node(global);
    // A node may have no action list at all, which counts the same as an empty one.
    return n->actions ? n->actions->size() : 0;
  }
  // A failed assertion here returns from this helper only, so the calling test goes on.
  // std::to_string writes six decimals, enough for steps such as 0.0625 to arrive exactly.
  void step(double dt) { ASSERT_EQ(error("zo.ExecuteActions(" + std::to_string(dt) + ")"), ""); }
  // std::stod throws when the expression's text does not begin with a number, for instance when a
  // global is nil.
  double number(const std::string& expression) { return std::stod(eval(expression)); }
  // Functions that a node's environment table holds references to.
  int num_refs(const std::string& global) {
    // The loop is wrapped in a function that is called at once, because eval takes an expression.
    // Values of other types in the environment table are not counted.
    return static_cast<int>(number("(function() local k = 0 for _, v in pairs(debug.getfenv(" + global +
                                   ")) do if type(v) == 'function' then k = k + 1 end end return k end)()"));
  }
};

// --- Easing -------------------------------------------------------------------------

TEST(Easing, CurvesAtSamplePoints) {
  // Computed in double precision from equivalent forms of the curves (for
  // example revolve as (1 - cos(pi t)) / 2, backin as 2.70158 t^3 - 1.70158 t^2).
  const float points[] = {0, 0.2f, 0.5f, 0.8f, 0.95f, 1};
  // Each want[i] belongs to points[i]: "in" at 0.2 is 0.2 cubed, 0.008, and "out" is 1 - 0.8
  // cubed, 0.488. The zoomin and zoomout rows do not run from exactly 0 to exactly 1, so a tween
  // cannot rely on the curve to land on its target.
  const struct {
    const char* name;
    double want[6];
  } cases[] = {
      {"linear", {0, 0.2, 0.5, 0.8, 0.95, 1}},
      {"in", {0, 0.008, 0.125, 0.512, 0.857375, 1}},
      {"out", {0, 0.488, 0.875, 0.992, 0.999875, 1}},
      {"inout", {0, 0.032, 0.5, 0.968, 0.9995, 1}},
      {"accel", {0, 0.04, 0.25, 0.64, 0.9025, 1}},
      {"decel", {0, 0.36, 0.75, 0.96, 0.9975, 1}},
      {"zoomin", {-0.00238095238, 0.00882352941, 0.0409090909, 0.15, 0.45, 0.95}},
      {"zoomout", {0.05, 0.85, 0.959090909, 0.991176471, 1, 1.00238095}},
      {"bounce", {0, 0.3025, 0.765625, 0.94, 0.98453125, 1}},
      {"revolve", {0, 0.0954915028, 0.5, 0.904508497, 0.99384417, 1}},
      {"backin", {0, -0.04645056, -0.0876975, 0.29419776, 0.780591202, 1}},
      {"backout", {0, 0.70580224, 1.0876975, 1.04645056, 1.00391625, 1}},
      {"elastic", {0, 1.125, 1.015625, 1.00195312, 0.999309466, 1}},
  };
  for (const auto& c : cases) {
    ZOEaseFunc ease = zoFindEaseFunc(c.name);
    // Stops the test before the loop below would call a null function pointer.
    ASSERT_NE(ease, nullptr) << c.name;
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(ease(points[i]), c.want[i], 1e-5) << c.name << " at " << points[i];
  }
  // The tolerance above would let a small leftover swing through, so the end is compared exactly.
  EXPECT_EQ(zoFindEaseFunc("elastic")(1), 1.0f) << "exactly 1 at the end";
  // Names are case-sensitive, and an unknown or empty one gives null.
  EXPECT_EQ(zoFindEaseFunc("Linear"), nullptr);
  EXPECT_EQ(zoFindEaseFunc(""), nullptr);
}

// --- Script actions ------------------------------------------------------------------

TEST_F(Actions, PendingTimeDecidesHowOftenTheFunctionRuns) {
  // Each run adds the step of 0.125 to the pending time and calls the function while that is above
  // 0, taking off the time it returns. Nil, false, zero and negative results allow one call a
  // frame; true or a string ends the action for good. In the row with 0.1, ten frames return 0,
  // then frame 11 starts from 0.125 and makes two calls (0.025, then -0.075 left). Had the earlier
  // time been kept, it would start from 1.375 and make 14.
  const struct {
    const char* body;  // the action's body; `calls` counts its calls
    std::vector<int> calls_per_frame;
  } cases[] = {
      {"", {1, 1, 1, 1}},
      {"return false", {1, 1, 1, 1}},
      // Pending 0.125, -0.125, 0 (not above 0), 0.125 ...
      {"return 0.25", {1, 0, 1, 0}},
      {"return 0.0625", {2, 2, 2, 2}},
      {"return true", {1, 0, 0, 0}},
      {"return 'done'", {1, 0, 0, 0}},
      // Using no time ends the frame's calls and, like nil, drops the
      // pending time: no burst of calls once the function uses time again.
      {"if calls <= 2 then return 0 end return 0.125", {1, 1, 1, 1}},
      {"if calls <= 10 then return 0 end return 0.1", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1}},
      {"return -1", {1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(error(std::string("calls = 0 n = zo.Wrap() zo.root.child = n\n"
                                "n:Action(function(dt, node) calls = calls + 1 ") +
                    c.body + " end)"),
              "");
    std::vector<int> got;
    for (size_t i = 0; i < c.calls_per_frame.size(); ++i) {
      // The counter runs on through the whole case, so a frame's calls are the difference around
      // its step.
      double before = number("calls");
      step(0.125);
      got.push_back(static_cast<int>(number("calls") - before));
    }
    EXPECT_EQ(got, c.calls_per_frame) << c.body;
    ASSERT_EQ(error("zo.root.child = nil"), "");
  }
}

// The step of 0.25 at speed 0.5 gives 0.125 of pending time, and each call uses 0.0625, so there
// are two calls. Both are told 0.125, not what is left.
TEST_F(Actions, FunctionGetsScaledStepAndNode) {
  ASSERT_EQ(error("n = zo.Wrap() zo.root.child = n seen = {}\n"
                  "n:Action(function(dt, node) table.insert(seen, dt) assert(node == n) return 0.0625 end)\n"
                  "n.action_speed = 0.5"),
            "");
  step(0.25);
  EXPECT_EQ(eval("#seen .. ' ' .. seen[1] .. ' ' .. seen[2]"), "2 0.125 0.125") << "the same dt on every call";
}

TEST_F(Actions, SpeedAndActivation) {
  ASSERT_EQ(error("n = zo.Wrap() total = 0 n:Action(function(dt) total = total + dt end)"), "");
  // The rows build on each other: one node lives through all of them, and each row runs its code,
  // then one step of 1. The function returns nil, so it is called at most once a step and adds the
  // speed in force: 1, 0 when paused, or 0.5. These sums are exact in binary, which permits the
  // exact comparison.
  const struct {
    const char* code;
    double total;
  } steps[] = {
      {"", 0},                               // never activated
      {"zo.root.child = n", 1},
      {"n:Pause()", 1},
      {"n:Resume()", 2},
      {"n.action_speed = 0.5", 2.5},
      {"zo.root:Pause()", 2.5},              // pausing a container pauses below
      {"zo.root:Resume()", 3.5},             // and resuming resets to 1
      {"zo.root.child = nil", 3.5},
      {"zo.root.child = zo.Hidden(n)", 4.5},  // state kept; hidden nodes run
  };
  for (const auto& s : steps) {
    ASSERT_EQ(error(s.code), "") << s.code;
    step(1);
    EXPECT_EQ(number("total"), s.total) << s.code;
  }
}

// Actions run in the reverse of the order they were scheduled in. Here a and b were added before
// the node was active, and joining the scene schedules them a first, so b runs first.
TEST_F(Actions, NewestScheduledRunsFirst) {
  ASSERT_EQ(error("order = '' n = zo.Wrap()\n"
                  "function mark(s) return function() order = order .. s end end\n"
                  "n:Action(mark('a')) n:Action(mark('b'))\n"
                  "zo.root.child = n"),
            "");
  step(1);
  EXPECT_EQ(eval("order"), "ba") << "scheduled oldest first on activation";
  ASSERT_EQ(error("order = '' n:Action(mark('c'))"), "");
  step(1);
  // An action added to a node that is already active is scheduled at once, as the newest.
  EXPECT_EQ(eval("order"), "cba");
  // Added during a run: first runs in the next run.
  ASSERT_EQ(error("order = '' n:Action(function() order = order .. 'd' n:Action(mark('e')) return true end)"), "");
  step(1);
  EXPECT_EQ(eval("order"), "dcba");
  ASSERT_EQ(error("order = ''"), "");
  step(1);
  // Now e is the newest and leads; d is gone because it returned true.
  EXPECT_EQ(eval("order"), "ecba");
}

// Inserting b before a makes a the newer one, so a runs first and removes b while b's action is
// still due in the same run.
TEST_F(Actions, ActionOfNodeDeactivatedDuringTheRunDoesNotRun) {
  ASSERT_EQ(error("ran = '' layer = zo.Layer() zo.root.child = layer\n"
                  "a, b = zo.Wrap(), zo.Wrap()\n"
                  "b:Action(function() ran = ran .. 'b' end)\n"
                  "a:Action(function() ran = ran .. 'a' layer:Remove(b) end)\n"
                  "layer:Insert(b) layer:Insert(a)"),
            "");
  step(1);
  EXPECT_EQ(eval("ran"), "a");
  // The global b still holds the removed node, so it can be inspected here.
  EXPECT_EQ(node("b")->active, 0);
}

// Of the two actions the first ends by returning true and the second stays, so both counts must
// fall from 2 to 1 within one step: the function reference, and the entry in the node's list.
TEST_F(Actions, FinishedActionDropsItsFunctionAndIsDeletedInTheSameRun) {
  ASSERT_EQ(error("n = zo.Wrap() zo.root.child = n calls = 0\n"
                  "n:Action(function() calls = calls + 1 return true end)\n"
                  "n:Action(function() end)"),
            "");
  EXPECT_EQ(num_refs("n"), 2);
  EXPECT_EQ(num_actions("n"), 2u);
  step(1);
  EXPECT_EQ(num_refs("n"), 1);
  EXPECT_EQ(num_actions("n"), 1u);
  // A second run shows that the finished function is not called again.
  step(1);
  EXPECT_EQ(number("calls"), 1);
}

// Both ways to add an action return the node, which allows chained calls. The node is never put
// under the root, so the functions added here do not run.
TEST_F(Actions, LibraryEntries) {
  ASSERT_EQ(error("n = zo.Wrap()"), "");
  EXPECT_EQ(eval("n:Action(function() end) == n"), "true");
  EXPECT_EQ(eval("zo.AddAction(n, function() end) == n"), "true");
  // Messages are compared whole. The first row shows that a missing argument is reported by count,
  // before any complaint about its type.
  const struct {
    const char* code;
    const char* message;
  } cases[] = {
      {"zo.AddAction(n)", "Expecting at least 2 args, got 1."},
      {"zo.AddAction(n, 5)", "argument not a function"},
      {"zo.AddAction({}, function() end)", "Expecting a value of type zo.SceneNode at position 1"},
      {"zo.ExecuteActions()", "Expecting at least 1 args, got 0."},
      {"zo.ExecuteActions('soon')", "bad argument #1 to 'ExecuteActions' (number expected, got string)"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.code), c.message) << c.code;
}

TEST_F(Actions, ErrorsLeaveTheRunner) {
  // Level 0 keeps Lua from putting the source position before the message, so it arrives as plain
  // "boom".
  ASSERT_EQ(error("n = zo.Wrap() zo.root.child = n\n"
                  "n:Action(function() error('boom', 0) end)"),
            "");
  EXPECT_EQ(error("zo.ExecuteActions(1)"), "boom");
  // The failing node is taken out of the scene first; otherwise its action would raise "boom"
  // again in the next run.
  ASSERT_EQ(error("zo.root.child = nil m = zo.Wrap() zo.root.child = m\n"
                  "m:Action(function(dt) zo.ExecuteActions(dt) end)"),
            "");
  EXPECT_EQ(error("zo.ExecuteActions(1)"), "zo.ExecuteActions called from an action");
  // The runner recovers: a later run works.
  ASSERT_EQ(error("zo.root.child = nil k = zo.Wrap() zo.root.child = k ok = false\n"
                  "k:Action(function() ok = true end)"),
            "");
  // Two runs have just been cut short by errors. If the runner still counted as busy, this step
  // would be refused with the message for nested calls.
  step(1);
  EXPECT_EQ(eval("ok"), "true");
}

TEST_F(Actions, CollectedNodesTakeTheirActionsAlong) {
  // A running action on a node that goes away, and a replaced tween still
  // waiting for deletion when its node is collected: both end without the
  // on-done function being called (the fixture checks for leaked objects).
  ASSERT_EQ(error("called = false\n"
                  "local n = zo.Translate(nil, 0, 0) zo.root.child = n\n"
                  "n:Action(function() end)\n"
                  "zo.AddTween(n, 'x', 1, 1, 0, nil, function() called = true end)\n"
                  "zo.AddTween(n, 'x', 2, 1, 0, nil, function() called = true end)\n"
                  "gone = setmetatable({n}, {__mode = 'v'})\n"
                  "zo.root.child = nil n = nil collectgarbage('collect')"),
            "");
  // The table holds its values weakly, so nil here proves that the node was collected: neither the
  // running action nor the two tweens kept it alive.
  EXPECT_EQ(eval("gone[1]"), "nil");
  // Runs after the collection, when an entry left behind for the dead node would be reached.
  step(1);
  EXPECT_EQ(eval("called"), "false");
  ASSERT_EQ(error("local n = zo.Translate(nil, 0, 0)\n"
                  "zo.AddTween(n, 'x', 1, 1, 0, nil, nil) zo.AddTween(n, 'x', 2, 1, 0, nil, nil)"),
            "")
      << "teardown deletes a replaced tween that no run deleted";
}

// --- Tweens ----------------------------------------------------------------------------

TEST_F(Actions, TweenSteps) {
  // A tween ends on the step whose t is no longer below 1 minus the step's share of the duration,
  // one step sooner than plain addition would give. With a delay of 0.5 and steps of 0.25, two
  // steps use up the delay, the third and fourth reach t = 0.25 and 0.5, and the fifth writes the
  // target. In the 'accel' row t is squared: -4 * 0.0625 = -0.25, then -4 * 0.25 = -1.
  const struct {
    const char* tween;  // arguments after the node and field; x starts at 0
    double dt;
    std::vector<double> x;  // after each step
    int done_at;            // the step that calls the on-done function
  } cases[] = {
      // At the third step t = 0.75 is not below 1 - 0.25: the end value.
      {"10, 1, 0, 'linear'", 0.25, {2.5, 5, 10, 10}, 3},
      {"10, 1, 0, nil", 0.25, {2.5, 5, 10}, 3},
      {"10, 1, 0.5, nil", 0.25, {0, 0, 2.5, 5, 10}, 5},
      // The step that uses up the delay does not advance, even partly.
      {"10, 1, 0.3, nil", 0.25, {0, 0, 2.5}, 0},
      {"10, 0, 0, nil", 0.25, {10}, 1},
      // Half a second at 0.25 s steps: done on the first step.
      {"10, 0.5, 0, nil", 0.25, {10}, 1},
      {"-4, 1, 0, 'accel'", 0.25, {-0.25, -1, -4}, 3},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(error(std::string("done = 0 n = zo.Translate(nil, 0, 0) zo.root.child = n\n"
                                "zo.AddTween(n, 'x', ") +
                    c.tween + ", function(node) assert(node == n) done = done + 1 end)"),
              "")
        << c.tween;
    // The length of the expected list sets the number of steps, so a row can stop early or run
    // past the end, as the first one does.
    for (size_t i = 0; i < c.x.size(); ++i) {
      step(c.dt);
      EXPECT_NEAR(number("n.x"), c.x[i], 1e-5) << c.tween << " step " << i + 1;
      // A done_at of 0 means that the tween does not finish within the listed steps. After the
      // finishing step the count must stay at 1, which catches a second call.
      EXPECT_EQ(number("done"), c.done_at && static_cast<int>(i + 1) >= c.done_at ? 1 : 0)
          << c.tween << " step " << i + 1;
    }
    ASSERT_EQ(error("zo.root.child = nil"), "");
  }
}

// The third step has t = 0.75 and writes the target instead of a curve value. This matters most
// for a curve like zoomin, which is 0.95 at its end and would leave x at 2.85.
TEST_F(Actions, EveryEasingByNameEndsExactlyOnTarget) {
  // 3 * ease(0.25) and 3 * ease(0.5), from the same independent formulas as
  // the curve table above.
  const struct {
    const char* name;
    double first, second;
  } cases[] = {
      {"linear", 0.75, 1.5},          {"in", 0.046875, 0.375},
      {"out", 1.734375, 2.625},       {"inout", 0.1875, 1.5},
      {"accel", 0.1875, 0.75},        {"decel", 1.3125, 2.25},
      {"zoomin", 0.0375, 0.122727273}, {"zoomout", 2.65, 2.87727273},
      {"bounce", 1.41796875, 2.296875}, {"revolve", 0.439339828, 1.5},
      {"backin", -0.192409688, -0.2630925}, {"backout", 2.45222906, 3.2630925},
      {"elastic", 2.73483496, 3.046875},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(error(std::string("n = zo.Translate(nil, 0, 0) zo.root.child = n zo.AddTween(n, 'x', 3, 1, 0, '") +
                    c.name + "', nil)"),
              "");
    step(0.25);
    EXPECT_NEAR(number("n.x"), c.first, 1e-5) << c.name;
    step(0.25);
    EXPECT_NEAR(number("n.x"), c.second, 1e-5) << c.name;
    step(0.25);
    // Compared as text, so that a value merely close to 3 fails.
    EXPECT_EQ(eval("n.x"), "3") << c.name;
    EXPECT_EQ(num_actions("n"), 0u) << c.name;
  }
}

TEST_F(Actions, IntTweensShowWholeValues) {
  // Values between the ends are rounded to the nearest whole number, but the last one is cut. From
  // 0 to 2.7 the steps are 0.675, shown as 1, then 1.35, shown as 1, then 2.7, cut to 2. The
  // second value also shows that the fraction is not lost: adding 0.675 to the shown 1 would round
  // to 2.
  const struct {
    int start;
    const char* target;
    std::vector<int> count;  // after steps of a quarter of the time
  } cases[] = {
      {0, "3", {1, 2, 3}},        // 0.75, 1.5: halves away from zero
      {0, "2.7", {1, 1, 2}},      // the end truncates toward zero
      {0, "-3", {-1, -2, -3}},
      {0, "-2.7", {-1, -1, -2}},
      {5, "0", {4, 3, 0}},        // 3.75, 2.5
      {-5, "0", {-4, -3, 0}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(error("n = test.TweenNode() zo.root.child = zo.Wrap(n) n.count = " + std::to_string(c.start) +
                    "\nzo.AddTween(n, 'count', " + c.target + ", 1, 0, nil, nil)"),
              "");
    std::vector<int> got;
    for (size_t i = 0; i < c.count.size(); ++i) {
      step(0.25);
      got.push_back(static_cast<int>(number("n.count")));
    }
    EXPECT_EQ(got, c.count) << c.start << " to " << c.target;
  }
}

// The tint has no x of its own, so the name leads to the translate inside it. The tween is stored
// there, follows that node's speed, and passes that node, not the tint, to the on-done function.
TEST_F(Actions, TweenThroughAWrapperBelongsToTheFieldsNode) {
  ASSERT_EQ(error("t = zo.Translate(nil, 0, 0) tint = zo.Tint(t) zo.root.child = tint\n"
                  "zo.AddTween(tint, 'x', 10, 1, 0, nil, function(node) owner = node end)\n"
                  "t.action_speed = 0.5"),
            "");
  EXPECT_EQ(num_actions("t"), 1u);
  EXPECT_EQ(num_actions("tint"), 0u);
  // The step of 0.5 at speed 0.5 advances t by 0.25, so x is a quarter of 10.
  step(0.5);
  EXPECT_EQ(number("tint.x"), 2.5) << "the translate's speed applies";
  ASSERT_EQ(error("t.action_speed = 1"), "");
  // At full speed t goes to 0.5 and then 0.75, where the tween ends; the third step is spare.
  for (int i = 0; i < 3; ++i) step(0.25);
  EXPECT_EQ(eval("owner == t"), "true");
  EXPECT_EQ(eval("t.x"), "10");
}

// Replacement goes by field: the second tween of x ends the first without calling its on-done
// function, while the tween of y carries on undisturbed.
TEST_F(Actions, NewTweenOfTheSameFieldReplacesTheRunningOne) {
  ASSERT_EQ(error("n = zo.Translate(nil, 0, 0) zo.root.child = n log_ = ''\n"
                  "zo.AddTween(n, 'x', 10, 1, 0, nil, function() log_ = log_ .. 'first ' end)\n"
                  "zo.AddTween(n, 'y', 4, 1, 0, nil, function() log_ = log_ .. 'y ' end)"),
            "");
  step(0.25);
  EXPECT_EQ(eval("n.x .. ' ' .. n.y"), "2.5 1");
  // Taken before the replacement, when the functions of the first x tween and of the y tween are
  // held. One goes and one comes, so the number stays the same.
  int refs = num_refs("n");
  ASSERT_EQ(error("zo.AddTween(n, 'x', 0, 1, 0, nil, function() log_ = log_ .. 'second ' end)"), "");
  EXPECT_EQ(num_refs("n"), refs) << "the first function's reference went with it";
  step(0.25);
  // The new tween runs from 2.5 to 0, and a quarter of the way is 2.5 * 0.75 = 1.875.
  EXPECT_EQ(eval("n.x .. ' ' .. n.y"), "1.875 2") << "starts from where the first one left the field";
  EXPECT_EQ(num_actions("n"), 2u) << "the first one is deleted by the run";
  // The y tween has t = 0.5 and ends on the first of these steps; the second x tween has t = 0.25
  // and ends on the next. That gives the order in log_.
  for (int i = 0; i < 3; ++i) step(0.25);
  EXPECT_EQ(eval("log_"), "y second ");
  EXPECT_EQ(eval("n.x"), "0");
}

// The two functions start each other's tween, so the next one is added while the finished one is
// still calling its function. The name back is looked up only when there runs, so it may be
// defined later.
TEST_F(Actions, OnDoneMayStartTheNextTweenOfTheSameField) {
  ASSERT_EQ(error("n = zo.Translate(nil, 0, 0) zo.root.child = n trips = 0\n"
                  "function there() trips = trips + 1 zo.AddTween(n, 'x', 0, 0.5, 0, nil, back) end\n"
                  "function back() trips = trips + 1 zo.AddTween(n, 'x', 1, 0.5, 0, nil, there) end\n"
                  "back()"),
            "");
  std::vector<double> xs;
  for (int i = 0; i < 7; ++i) {
    step(0.125);
    xs.push_back(number("n.x"));
  }
  // Each step is a quarter of the duration, so each trip takes three steps, the last landing on
  // the target. The next trip first moves x in the following run, not in the one that started it.
  EXPECT_EQ(xs, (std::vector<double>{0.25, 0.5, 1, 0.75, 0.5, 0, 0.25}));
  // One call starts the chain, and the two completed tweens add one each.
  EXPECT_EQ(number("trips"), 3);
  EXPECT_EQ(num_actions("n"), 1u);
}

TEST_F(Actions, AddTweenErrors) {
  ASSERT_EQ(error("n = zo.Translate(nil, 0, 0) w = zo.Wrap(test.TweenNode()) f = function() end"), "");
  // A nil written out counts as an argument, so the first row fails with six while the later ones
  // pass seven. Fields are also found through the wrapper w: flag and fixed belong to the node
  // inside, child to w itself. The number 5 as an easing gets the message for an unknown name
  // because Lua accepts numbers where strings are expected.
  const struct {
    const char* code;
    const char* message;
  } cases[] = {
      {"zo.AddTween(n, 'x', 1, 1, 0, nil)", "Expecting at least 7 args, got 6."},
      {"zo.AddTween(n, 'nope', 1, 1, 0, nil, nil)", "Field nope does not exist, or object not a scene node"},
      {"zo.AddTween({}, 'x', 1, 1, 0, nil, nil)", "Field x does not exist, or object not a scene node"},
      {"zo.AddTween(w, 'fixed', 1, 1, 0, nil, nil)", "Field fixed is read-only"},
      {"zo.AddTween(w, 'frozen', 1, 1, 0, nil, nil)", "Field frozen is read-only"},
      {"zo.AddTween(w, 'flag', 1, 1, 0, nil, nil)", "Field flag is not a number"},
      {"zo.AddTween(w, 'child', 1, 1, 0, nil, nil)", "Field child is not a number"},
      {"zo.AddTween(n, 'x', 'far', 1, 0, nil, nil)", "bad argument #3 to 'AddTween' (number expected, got string)"},
      {"zo.AddTween(n, 'x', 1, nil, 0, nil, nil)", "bad argument #4 to 'AddTween' (number expected, got nil)"},
      {"zo.AddTween(n, 'x', 1, 1, nil, nil, nil)", "bad argument #5 to 'AddTween' (number expected, got nil)"},
      {"zo.AddTween(n, 'x', 1, 1, 0, {}, f)", "Ease func argument (6) not nil or a string"},
      {"zo.AddTween(n, 'x', 1, 1, 0, 'wobble', f)", "Invalid easing function: wobble"},
      {"zo.AddTween(n, 'x', 1, 1, 0, 5, f)", "Invalid easing function: 5"},
      {"zo.AddTween(n, 'x', 1, 1, 0, nil, 5)", "Argument 7 not a function or nil"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.code), c.message) << c.code;
  EXPECT_EQ(num_actions("n"), 0u) << "a failed call adds nothing";
  // Some rows pass a valid function along with a bad easing, so this also shows that a refused
  // call leaves no reference to it.
  EXPECT_EQ(num_refs("n"), 0);
  // Counting the results tells no value from a nil, which would count as 1. This call succeeds and
  // adds a tween, so it has to follow the two checks for zero.
  EXPECT_EQ(eval("select('#', zo.AddTween(n, 'x', 1, 1, 0, nil, nil))"), "0") << "returns nothing";
}

}  // namespace
