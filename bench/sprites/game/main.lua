-- The "sprites" scene of the peer benchmark (peer-bench/love/sprites): N
-- copies of sprite.png, each under its own translate and rotate node in one
-- layer, seeded by the same Park-Miller generator, moved and turned from Lua
-- every frame by a step of 1/60 s and bouncing off the window's edges. The
-- peer has y down and angles clockwise in radians; here y is up and angles
-- are counter-clockwise in degrees, so the picture is the same.
--
-- Options are environment variables: BENCH_N (1000), BENCH_SCALE (1; 0.25
-- draws 8 x 8 sprites), BENCH_FRAMES (300), BENCH_WARMUP (60), BENCH_BUDGET
-- (12 s of measured frames at most).
--
-- Output: one line "RESULT sprites engine=kelvane n=... frame_ms_median=..."
-- with the peer's fields: frame_ms is the wall time between the starts of
-- two frames (zo.Time), cpu_ms the process's CPU time over it (os.clock,
-- the rasteriser's threads included), update_ms the Lua step, draw_ms the
-- traversal and submission of the scene, present_ms from the end of the
-- draw to the next step (the buffer swap), main_cpu_ms the CPU time of the
-- engine's own thread per measured frame (from /proc, in clock ticks: a mean).

local function option(name, default)
  return tonumber(os.getenv("BENCH_" .. name)) or default
end
local N = option("N", 1000)
local S = option("SCALE", 1)
local FRAMES, WARMUP, BUDGET = option("FRAMES", 300), option("WARMUP", 60), option("BUDGET", 12)

local W, H = 960, 640
local DT = 1 / 60

local function rng(seed)
  local state = seed
  return function()
    state = (state * 16807) % 2147483647
    return state / 2147483647
  end
end

local image = zo.LoadImages({"sprite"}).sprite
if S ~= 1 then image = image:Scale(S) end
local layer = zo.Layer()
local nodes, px, py, vx, vy, ang, av = {}, {}, {}, {}, {}, {}, {}
local rnd = rng(12345)
for i = 1, N do
  px[i] = rnd() * W
  py[i] = rnd() * H
  vx[i] = (rnd() * 2 - 1) * 100
  vy[i] = (rnd() * 2 - 1) * 100
  ang[i] = rnd() * 2 * math.pi
  av[i] = (rnd() * 2 - 1) * math.pi
  nodes[i] = image:Rotate(0):Translate(0, 0)
  layer:Insert(nodes[i])
end
zo.root.child = layer

local deg = 180 / math.pi
local function update()
  for i = 1, N do
    local x = px[i] + vx[i] * DT
    if x < 0 then x = -x; vx[i] = -vx[i] elseif x > W then x = 2 * W - x; vx[i] = -vx[i] end
    local y = py[i] + vy[i] * DT
    if y < 0 then y = -y; vy[i] = -vy[i] elseif y > H then y = 2 * H - y; vy[i] = -vy[i] end
    px[i] = x
    py[i] = y
    local a = ang[i] + av[i] * DT
    ang[i] = a
    local node = nodes[i]
    node.x = x
    node.y = H - y
    node.angle = -a * deg  -- reaches the rotate node below
  end
end
update()

-- CPU seconds of this thread so far, or nil where /proc does not tell.
local function thread_cpu()
  local f = io.open("/proc/thread-self/stat")
  if not f then return nil end
  local text = f:read("*a")
  f:close()
  local fields = {}
  for field in text:match("%) (.*)"):gmatch("%S+") do fields[#fields + 1] = field end
  -- utime and stime are the 14th and 15th fields, the 12th and 13th after the name.
  return (tonumber(fields[12]) + tonumber(fields[13])) / 100
end

local function median(list)
  local s = {}
  for i = 1, #list do s[i] = list[i] end
  table.sort(s)
  local n = #s
  if n == 0 then return 0 end
  if n % 2 == 1 then return s[(n + 1) / 2] end
  return (s[n / 2] + s[n / 2 + 1]) / 2
end

local time, clock = zo.Time, os.clock
local frame, measured = 0, 0
local t_start = time()
local t_measure0, prev_t, prev_c, draw_end, cpu_measure0
local periods, cpus, updates, draws, presents = {}, {}, {}, {}, {}

local function finish()
  local fields = {
    "RESULT sprites engine=kelvane", "n=" .. N, "scale=" .. S, "warmup=" .. WARMUP, "frames=" .. measured,
  }
  local function add(name, list) fields[#fields + 1] = string.format("%s=%.4g", name, median(list)) end
  add("frame_ms_median", periods)
  add("cpu_ms_median", cpus)
  add("update_ms_median", updates)
  add("draw_ms_median", draws)
  add("present_ms_median", presents)
  local cpu_end = thread_cpu()
  if cpu_end and cpu_measure0 then
    fields[#fields + 1] = string.format("main_cpu_ms=%.4g", (cpu_end - cpu_measure0) * 1000 / measured)
  end
  io.stdout:write(table.concat(fields, " "), "\n")
  io.stdout:flush()
  zo.Quit()
end

function zo.Render()
  local t0, c0 = time(), clock()
  if frame < WARMUP and frame >= 2 and t0 - t_start > 2 then WARMUP = frame end
  if prev_t and frame > WARMUP then
    measured = measured + 1
    periods[measured] = (t0 - prev_t) * 1000
    cpus[measured] = (c0 - prev_c) * 1000
  end
  prev_t, prev_c = t0, c0
  if frame == WARMUP then t_measure0, cpu_measure0 = t0, thread_cpu() end
  if frame > WARMUP and (measured >= FRAMES or (measured >= 10 and t0 - t_measure0 > BUDGET)) then
    finish()
    return
  end
  zo.root:Draw()
  draw_end = time()
  if frame >= WARMUP then draws[#draws + 1] = (draw_end - t0) * 1000 end
  frame = frame + 1
end

function zo.Advance()
  local t0 = time()
  if draw_end and frame > WARMUP then presents[#presents + 1] = (t0 - draw_end) * 1000 end
  update()
  if frame > WARMUP then updates[#updates + 1] = (time() - t0) * 1000 end
end
