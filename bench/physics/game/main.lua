-- 1000 dynamic circles (radius 6, density 1, friction 0.2, restitution 0)
-- fall into a static open box (floor 480 wide plus two walls) under gravity
-- 9.81 with 30 script units to the Box2D unit: the scene of the LÖVE 11.4
-- peer benchmark (peer-bench/love/physics), mirrored to y up (y' = 640 - y),
-- with the same Park-Miller generator and seed. 600 steps of 1/60 s
-- (8 velocity and 3 position iterations, sleeping allowed).
--   plain variant: only the steps are timed (step_ms_*).
--   field variant: a fresh, identical world; after every step Lua reads
--                  every body's x, y and angle as fields (read_ns_per_body).
--   method variant: the same with one body:Position() call per body
--                  (method_ns_per_body).
--   call variant:  the same, with the method looked up once before the loop
--                  (local position = bodies[1].Position; position(b)),
--                  the form for hot loops (call_ns_per_body).
-- Times are process CPU time (os.clock), per step.
local N = tonumber(os.getenv("BENCH_N")) or 1000
local STEPS = tonumber(os.getenv("BENCH_STEPS")) or 600
local DT = 1 / 60
local clock = os.clock

local function rng(seed)
  local state = seed
  return function()
    state = (state * 16807) % 2147483647
    return state / 2147483647
  end
end

local function median(list)
  local s = {}
  for i = 1, #list do s[i] = list[i] end
  table.sort(s)
  local n = #s
  if n % 2 == 1 then return s[(n + 1) / 2] end
  return (s[n / 2] + s[n / 2 + 1]) / 2
end

local function build()
  local world = box2d.World{gy = -9.81, scale = 30}
  local box = world:Body{x = 480, y = 20}
  box:Polygon{-240, -20, 240, -20, 240, 20, -240, 20}
  box:Polygon{-260, -10, -240, -10, -240, 590, -260, 590}
  box:Polygon{240, -10, 260, -10, 260, 590, 240, 590}
  local bodies = {}
  local rnd = rng(4242)
  local cols = 30
  for i = 1, N do
    local c = (i - 1) % cols
    local r = math.floor((i - 1) / cols)
    local x = 270 + c * 14 + (rnd() * 2 - 1)
    local y = 80 + r * 14
    local b = world:Body{type = "dynamic", x = x, y = y}
    b:Circle(6, 0, 0, {density = 1, friction = 0.2, restitution = 0})
    bodies[i] = b
  end
  return world, bodies
end

local function run(read)
  local world, bodies = build()
  collectgarbage()
  local steps, reads = {}, {}
  local sink = 0
  for s = 1, STEPS do
    local c0 = clock()
    world:Step(DT)
    local c1 = clock()
    steps[s] = (c1 - c0) * 1000
    if read == "fields" then
      for i = 1, N do
        local b = bodies[i]
        sink = sink + b.x + b.y + b.angle
      end
      reads[s] = (clock() - c1) * 1000
    elseif read == "method" then
      for i = 1, N do
        local x, y, a = bodies[i]:Position()
        sink = sink + x + y + a
      end
      reads[s] = (clock() - c1) * 1000
    elseif read == "call" then
      local position = bodies[1].Position
      for i = 1, N do
        local x, y, a = position(bodies[i])
        sink = sink + x + y + a
      end
      reads[s] = (clock() - c1) * 1000
    end
  end
  local ysum = 0
  for i = 1, N do ysum = ysum + bodies[i].y end
  return steps, reads, ysum / N
end

local s1, _, ymean = run(nil)
local s2, r2 = run("fields")
local _, r3 = run("method")
local _, r4 = run("call")
local total = 0
for _, v in ipairs(s1) do total = total + v end
print(string.format("RESULT physics n=%d steps=%d step_ms_median=%.4g step_ms_mean=%.4g step_fields_ms_median=%.4g "
                    .. "read_ms_median=%.4g read_ns_per_body=%.4g method_ns_per_body=%.4g call_ns_per_body=%.4g "
                    .. "mean_y_end=%.4g",
                    N, STEPS, median(s1), total / #s1, median(s2), median(r2), median(r2) * 1e6 / N,
                    median(r3) * 1e6 / N, median(r4) * 1e6 / N, 640 - ymean))
