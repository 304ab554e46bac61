// Numbers that Box2D cannot take: each case runs in a child process with the
// real script host, so that a Box2D assertion (which aborts) fails its case
// instead of ending the test runner. After the case's code the child steps
// the world, which is where a value that went non-finite would abort.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/script_host.h"

namespace {

class PhysicsLimits : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    setup();
    // A box with a floor and a wall, a dynamic body with a unit circle
    // resting in it, and one without fixtures.
    ASSERT_EQ(error("w = box2d.World{gy = -10}\n"
                    "ground = w:Body{}\n"
                    "ground:Polygon{-50, -1, 50, -1, 50, 0, -50, 0}\n"
                    "ground:Chain{-50, 0, -50, 50}\n"
                    "d = w:Body{type = 'dynamic', y = 2}\n"
                    "d:Circle(1, 0, 0)\n"
                    "e = w:Body{type = 'dynamic', y = 5}\n"
                    "function steps(n, dt) for i = 1, n do w:Step(dt or 1 / 60) end end\n"),
              "");
  }

  // Runs `code` and then two seconds of steps in a child process. Returns the
  // code's error message ("" when none), or "ABORTED: ..." when the child
  // did not exit normally.
  std::string in_child(const std::string& code) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      std::string message = error(code);
      std::string stepped = error("steps(120)");
      if (!stepped.empty()) message += " / steps: " + stepped;
      if (write(fds[1], message.data(), message.size()) < 0) _exit(3);
      _exit(0);
    }
    close(fds[1]);
    std::string message;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) message.append(buf, n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return "ABORTED: status " + std::to_string(status) + " after '" + message + "'";
    return message;
  }
};

constexpr char kMass[] = "Fixture mass out of range (too small, too large or too far from its body's origin)";
constexpr char kTooStrong[] = "Too strong for the body (it would move faster than the simulation allows)";

TEST_F(PhysicsLimits, EveryInputBox2DCannotTakeIsAnError) {
  struct Case {
    const char* code;
    const char* message;  // "" for accepted
  };
  const Case cases[] = {
      // Circles: rounding that eats the inertia of a small circle far out, and
      // masses that overflow.
      {"e:Circle(0.001, 1000, 0)", kMass},
      {"e:Circle(1, 1e6, 0)", kMass},
      // The body's mass counts: beside d's unit circle the small one is fine.
      {"d:Circle(0.001, 1000, 0)", ""},
      {"d:Circle(1e20, 0, 0)", "bad argument #1 to 'Circle' (number out of range)"},
      {"d:Circle(1e6, 0, 0)", ""},
      {"d:Circle(1, 0, 0, {density = 3e38})", "bad argument #4 to 'Circle' (field 'density': number out of range)"},
      {"d:Circle(1, 0, 0, {density = 1e12})", ""},
      {"d:Circle(100, 0, 0, {density = 1e12})", kMass},
      {"d:Circle(1e-8, 0, 0)", kMass},
      {"d:Circle(0.01, 0, 0)", ""},
      {"d:Circle(0, 0, 0)", ""},
      {"d:Circle(-1, 0, 0)", "bad argument #1 to 'Circle' (number must not be negative)"},
      {"d:Circle(0/0, 0, 0)", "bad argument #1 to 'Circle' (number out of range)"},
      {"d:Circle(1, 1/0, 0)", "bad argument #2 to 'Circle' (number out of range)"},
      {"d:Circle(1, 0, -1e7)", "bad argument #3 to 'Circle' (number out of range)"},
      {"e:Circle(1, 0, 0, {density = 0}) e:Circle(0.001, 1000, 0)", kMass},
      // Static bodies have no mass for Box2D to compute.
      {"ground:Circle(0.001, 1000, 0)", ""},
      // Fixture attributes.
      {"d:Circle(1, 0, 0, {density = -1})", "bad argument #4 to 'Circle' (field 'density': number must not be negative)"},
      {"d:Circle(1, 0, 0, {friction = -0.5})", "bad argument #4 to 'Circle' (field 'friction': number must not be negative)"},
      {"d:Circle(1, 0, 0, {restitution = 1/0})", "bad argument #4 to 'Circle' (field 'restitution': number out of range)"},
      {"d:Circle(1, 0, 0, {restitution = 1e5})", "bad argument #4 to 'Circle' (field 'restitution': number out of range)"},
      {"d:Circle(1, 0, 0, {restitution = 1e4, friction = 1e4})", ""},
      {"d:Circle(1, 0, 0, {mask = 'x'})", "bad argument #4 to 'Circle' (field 'mask': number expected, got string)"},
      {"d:Circle(1, 0, 0, {group = {}})", "bad argument #4 to 'Circle' (field 'group': number expected, got table)"},
      // Polygons: coordinates, density, shapes whose own inertia rounding eats.
      {"d:Polygon{0, 0, 1e7, 0, 0, 1}", "bad argument #1 to 'Polygon' (element 3: number out of range)"},
      {"d:Polygon{0, 0, 1, 0/0, 0, 1}", "bad argument #1 to 'Polygon' (element 4: number out of range)"},
      {"d:Polygon{0, 0, 1, 'a', 0, 1}", "bad argument #1 to 'Polygon' (element 4: number expected, got string)"},
      {"return assert(d:Polygon{1000, 0, 1000.001, 0, 1000.001, 0.001, 1000, 0.001} == nil)", ""},
      {"d:Polygon({-1e5, -1e5, 1e5, -1e5, 0, 1e5}, {density = 1e12})", kMass},
      {"d:Polygon({-1, -1, 1, -1, 0, 1}, {density = 1e12})", ""},
      // Chains have no mass, but their coordinates are checked.
      {"d:Chain{0, 0, 1e7, 0}", "bad argument #1 to 'Chain' (element 3: number out of range)"},
      {"d:Chain{0, 0, 1e6, 1e6, -1e6, 1e6}", ""},
      // Destroying a fixture leaves the others: Box2D recomputes their mass.
      {"local big = e:Circle(10, 0, 0) e:Circle(0.01, 500, 0) big:Destroy()", ""},
      // Body settings, at and past their limits.
      {"w:Body{type = 'dynamic', x = 1e12, vx = 1e6, angular_velocity = 5e7}", ""},
      {"w:Body{type = 'dynamic', x = 2e12}", "bad argument #1 to 'Body' (field 'x': number out of range)"},
      {"w:Body{type = 'dynamic', vy = -2e6}", "bad argument #1 to 'Body' (field 'vy': number out of range)"},
      {"w:Body{type = 'dynamic', angular_velocity = 1e9}", "bad argument #1 to 'Body' (field 'angular_velocity': number out of range)"},
      {"w:Body{type = 'dynamic', angle = 0/0}", "bad argument #1 to 'Body' (field 'angle': number out of range)"},
      {"w:Body{type = 'dynamic', damping = -1}", "bad argument #1 to 'Body' (field 'damping': number must not be negative)"},
      {"w:Body{type = 'dynamic', angular_damping = 1e300}", "bad argument #1 to 'Body' (field 'angular_damping': number out of range)"},
      {"w:Body{x = 'left'}", "bad argument #1 to 'Body' (field 'x': number expected, got string)"},
      {"w.scale = 1e-20 w:Body{x = 1}", "bad argument #1 to 'Body' (field 'x': number out of range)"},
      {"w.scale = 1e-20 d:Circle(1, 0, 0)", "bad argument #1 to 'Circle' (number out of range)"},
      // Field writes that Box2D cannot take are refused, and change nothing.
      {"d.x = 1e30", "Invalid value for field 'x': 1e+30"},
      {"w.scale = 1e-20 d.y = 1", "Invalid value for field 'y': 1"},
      {"d.angle = 1/0", "Invalid value for field 'angle': inf"},
      {"d.vx = 1e30", "Invalid value for field 'vx': 1e+30"},
      {"d.angular_velocity = -1e30", "Invalid value for field 'angular_velocity': -1e+30"},
      {"w.gy = 1/0", "Invalid value for field 'gy': inf"},
      {"box2d.World{gx = 2e6}", "Invalid value for field 'gx': 2e+06"},
      {"pcall(function() d.x = 1e30 end) pcall(function() w.gy = 1e30 end)\n"
       "assert(d.x == 0 and d.vx == 0 and w.gy == -10)",
       ""},
      // Forces, torques and impulses: by what they would do to the body.
      {"d:Force(1/0, 0)", "bad argument #1 to 'Force' (number out of range)"},
      {"d:Force(1, 0, 0, 1e13)", "bad argument #4 to 'Force' (number out of range)"},
      {"d:Force(3e38, 0)", "bad argument #1 to 'Force' (number out of range)"},
      {"d:Force(1e10, 0)", kTooStrong},
      {"d:Force(1e6, 0)", ""},
      {"d:Force(0, 1e4, 1e6, 0)", kTooStrong},
      {"d:Impulse(0, 1e7)", kTooStrong},
      {"d:Impulse(0, 1e6)", ""},
      {"d:Torque(1e9)", kTooStrong},
      {"d:AngularImpulse(-1e9)", kTooStrong},
      {"d:AngularImpulse(1e33)", "bad argument #1 to 'AngularImpulse' (number out of range)"},
      // A body without mass ignores forces, up to an amount that cannot add
      // up to infinity.
      {"for i = 1, 1000 do e:Force(1e20, 1e20) e:Torque(1e30) end", ""},
      {"w.auto_clear_forces = false for i = 1, 100 do e:Force(1e19, 0, 1e12, 1e12) steps(1) end", ""},
      // Steps.
      {"w:Step(1/0)", "bad argument #1 to 'Step' (number out of range)"},
      {"w:Step(1e-9)", "bad argument #1 to 'Step' (number out of range)"},
      {"w:Step(11)", "bad argument #1 to 'Step' (number out of range)"},
      {"w:Step(-1) w:Step(0) w:Step(1e-6) w:Step(10)", ""},
      // Queries: rays need length and ends in range; boxes may be anything but NaN.
      {"w:RayCast(0, 0, 1e13, 0)", "bad argument #3 to 'RayCast' (number out of range)"},
      {"w:RayCast(0, 0, 1e-30, 0) w:RayCast(-1e12, -1e12, 1e12, 1e12)", ""},
      {"w:FixturesIn(-1/0, -1/0, 1/0, 1/0)", ""},
      {"w:FixturesIn(0, 0/0, 1, 1)", "bad argument #2 to 'FixturesIn' (number out of range)"},
      // The largest values everywhere at once, bouncing for a while.
      {"local b = w:Body{type = 'dynamic', y = 3, vx = 1e6, vy = -1e6, angular_velocity = 5e7}\n"
       "b:Polygon({-1e3, 0, 1e3, 0, 0, 1e3}, {restitution = 1e4, friction = 1e4, density = 1e7})\n"
       "b:Circle(1e3, 0, 0, {restitution = 1e4})\n"
       "steps(200, 1e-6) steps(20, 10)",
       ""},
  };
  for (const Case& c : cases) EXPECT_EQ(in_child(c.code), c.message) << c.code;
}

// Many fixtures on one body, on both sides of the edge of what rounding
// leaves of their inertia (0.05 to 3 units across, 1000 from the body's
// origin), added and destroyed in turn: Box2D recomputes the body's mass
// every time.
TEST_F(PhysicsLimits, ManyFixturesAtTheEdgeNeverAbort) {
  EXPECT_EQ(in_child("local made = {}\n"
                     "for i = 1, 300 do\n"
                     "  local ok, f = pcall(e.Circle, e, 0.05 + (i % 30) * 0.1, 1000 + i % 3, i % 5)\n"
                     "  if ok then made[#made + 1] = f end\n"
                     "end\n"
                     "assert(#made > 0)\n"
                     "for i = 1, #made, 2 do made[i]:Destroy() end\n"
                     "steps(10)\n"
                     "for i = 2, #made, 2 do made[i]:Destroy() steps(1) end\n"),
            "");
}

}  // namespace
