-- The text benchmark, LÖVE 11.4's side (bench/text/game is the engine's):
-- every frame love.graphics.print lays out and draws the 10,000 glyphs of
-- text.lua from DejaVuSans.ttf at 16 pixels. compare.sh copies text.lua and
-- the font beside this file.
--
-- Options are environment variables: BENCH_JIT ("on", or "off" for LuaJIT's
-- interpreter), BENCH_FRAMES (300), BENCH_WARMUP (60), BENCH_BUDGET (12 s),
-- BENCH_LOADS (21).
--
-- Output: one line "RESULT text engine=love ..." with the fields of the
-- engine's side: load_ms here is love.graphics.newFont and the first
-- measuring of the 191 ASCII and Latin-1 characters, which is when LÖVE
-- draws their glyphs; draw_ms is love.graphics.print and the batch's
-- submission (LÖVE lays out while it draws, so layout_ms is not apart).

local function option(name, default)
    local v = os.getenv("BENCH_" .. name)
    if v == nil or v == "" then return default end
    return tonumber(v) or v
end
local FRAMES, WARMUP, BUDGET = option("FRAMES", 300), option("WARMUP", 60), option("BUDGET", 12)
local LOADS, JIT = option("LOADS", 21), option("JIT", "on")
if JIT == "off" and jit then
    jit.off()
    jit.flush()
end

local getTime, clock = love.timer.getTime, os.clock
local lg = love.graphics

local function median(list)
    local s = {}
    for i = 1, #list do s[i] = list[i] end
    table.sort(s)
    local n = #s
    if n == 0 then return 0 end
    if n % 2 == 1 then return s[(n + 1) / 2] end
    return (s[n / 2] + s[n / 2 + 1]) / 2
end

local function thread_cpu()
    local f = io.open("/proc/thread-self/stat")
    if not f then return nil end
    local text = f:read("*a")
    f:close()
    local fields = {}
    for field in text:match("%) (.*)"):gmatch("%S+") do fields[#fields + 1] = field end
    return (tonumber(fields[12]) + tonumber(fields[13])) / 100
end

function love.run()
    local characters = {}
    for c = 0x20, 0x7E do characters[#characters + 1] = string.char(c) end
    for c = 0xA0, 0xFF do characters[#characters + 1] = string.char(0xC0 + math.floor(c / 64), 0x80 + c % 64) end
    characters = table.concat(characters)

    local loads, font = {}, nil
    for i = 1, LOADS do
        if font then font:release() end
        collectgarbage()
        local t0 = getTime()
        font = lg.newFont("DejaVuSans.ttf", 16)
        font:getWidth(characters)
        loads[i] = (getTime() - t0) * 1000
    end
    lg.setFont(font)
    local TEXT = require("text")
    love.timer.step()

    local frame, measured = 0, 0
    local t_start = getTime()
    local t_measure0, prev_t, prev_c, cpu_measure0
    local periods, cpus, draws, presents = {}, {}, {}, {}
    return function()
        local t0, c0 = getTime(), clock()
        if frame < WARMUP and frame >= 2 and t0 - t_start > 2 then WARMUP = frame end
        if prev_t and frame > WARMUP then
            measured = measured + 1
            periods[measured] = (t0 - prev_t) * 1000
            cpus[measured] = (c0 - prev_c) * 1000
        end
        prev_t, prev_c = t0, c0
        if frame == WARMUP then t_measure0, cpu_measure0 = t0, thread_cpu() end
        if frame > WARMUP and (measured >= FRAMES or (measured >= 10 and t0 - t_measure0 > BUDGET)) then
            local fields = {"RESULT text engine=love", "jit=" .. ((jit and jit.status()) and "on" or "off"),
                "glyphs=10000", "warmup=" .. WARMUP, "frames=" .. measured}
            local function add(name, value) fields[#fields + 1] = string.format("%s=%.4g", name, value) end
            add("load_ms", median(loads))
            add("frame_ms_median", median(periods))
            add("cpu_ms_median", median(cpus))
            add("draw_ms_median", median(draws))
            add("present_ms_median", median(presents))
            local cpu_end = thread_cpu()
            if cpu_end and cpu_measure0 then add("main_cpu_ms", (cpu_end - cpu_measure0) * 1000 / measured) end
            io.stdout:write(table.concat(fields, " "), "\n")
            io.stdout:flush()
            return 0
        end
        love.event.pump()
        for e in love.event.poll() do
            if e == "quit" then return 1 end
        end
        lg.origin()
        lg.clear(0, 0, 0, 0)
        local t1 = getTime()
        lg.print(TEXT, 4, 4)
        lg.flushBatch()
        local t2 = getTime()
        lg.present()
        local t3 = getTime()
        if frame >= WARMUP then
            draws[#draws + 1] = (t2 - t1) * 1000
            presents[#presents + 1] = (t3 - t2) * 1000
        end
        frame = frame + 1
    end
end
