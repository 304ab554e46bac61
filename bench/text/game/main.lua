-- The text benchmark, this engine's side (bench/text/love is the peer's):
-- every frame lays out the 10,000 glyphs of text.lua from DejaVuSans.ttf at
-- 16 pixels with zo.Text (which hands a loaded font's text to zo.LayOutText)
-- and draws it, as love.graphics.print does every frame.
--
-- Options are environment variables: BENCH_FRAMES (300), BENCH_WARMUP (60),
-- BENCH_BUDGET (12 s of measured frames at most), BENCH_LOADS (21 loadings
-- of the font, timed before the frames).
--
-- Output: one line "RESULT text engine=kelvane ..." with: load_ms (median
-- of zo.LoadFont of the 16-pixel font with its ASCII and Latin-1 glyphs),
-- frame_ms (wall time between frame starts), cpu_ms (process CPU over it,
-- the rasteriser's threads included), layout_ms (zo.Text), draw_ms (the
-- traversal and submission), present_ms (from the end of the draw to the
-- next step: the buffer swap) and main_cpu_ms (this thread's CPU time per
-- measured frame, from /proc: a mean).

local function option(name, default)
    return tonumber(os.getenv("BENCH_" .. name)) or default
end
local FRAMES, WARMUP, BUDGET = option("FRAMES", 300), option("WARMUP", 60), option("BUDGET", 12)
local LOADS = option("LOADS", 21)

local time, clock = zo.Time, os.clock

local function median(list)
    local s = {}
    for i = 1, #list do s[i] = list[i] end
    table.sort(s)
    local n = #s
    if n == 0 then return 0 end
    if n % 2 == 1 then return s[(n + 1) / 2] end
    return (s[n / 2] + s[n / 2 + 1]) / 2
end

local loads, font = {}, nil
for i = 1, LOADS do
    font = nil
    collectgarbage()
    local t0 = time()
    font = zo.LoadFont("DejaVuSans.ttf", 16)
    loads[i] = (time() - t0) * 1000
end

local TEXT = import("text")
local slot = zo.Wrap()
zo.root.child = slot:Translate(4, 636)

-- CPU seconds of this thread so far, or nil where /proc does not tell.
local function thread_cpu()
    local f = io.open("/proc/thread-self/stat")
    if not f then return nil end
    local text = f:read("*a")
    f:close()
    local fields = {}
    for field in text:match("%) (.*)"):gmatch("%S+") do fields[#fields + 1] = field end
    return (tonumber(fields[12]) + tonumber(fields[13])) / 100
end

local frame, measured = 0, 0
local t_start = time()
local t_measure0, prev_t, prev_c, draw_end, cpu_measure0
local periods, cpus, layouts, draws, presents = {}, {}, {}, {}, {}

local function finish()
    local fields = {"RESULT text engine=kelvane", "glyphs=10000", "warmup=" .. WARMUP, "frames=" .. measured}
    local function add(name, value) fields[#fields + 1] = string.format("%s=%.4g", name, value) end
    add("load_ms", median(loads))
    add("frame_ms_median", median(periods))
    add("cpu_ms_median", median(cpus))
    add("layout_ms_median", median(layouts))
    add("draw_ms_median", median(draws))
    add("present_ms_median", median(presents))
    local cpu_end = thread_cpu()
    if cpu_end and cpu_measure0 then add("main_cpu_ms", (cpu_end - cpu_measure0) * 1000 / measured) end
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
    slot.child = zo.Text(TEXT, font, "left", "top")
    local t1 = time()
    zo.root:Draw()
    draw_end = time()
    if frame >= WARMUP then
        layouts[#layouts + 1] = (t1 - t0) * 1000
        draws[#draws + 1] = (draw_end - t1) * 1000
    end
    frame = frame + 1
end

function zo.Advance()
    if draw_end and frame > WARMUP then presents[#presents + 1] = (time() - draw_end) * 1000 end
end
