-- Medians over the rounds of bench/text/compare.sh's RESULT lines, and the
-- engine's figures as ratios of the peer's (JIT on and off).
-- Run: lua5.1 bench/text/summarise.lua RESULTS-FILE

local runs = {}  -- runs[who] = list of field tables
for line in io.lines(arg[1]) do
    local fields = {}
    for k, v in line:gmatch("(%S+)=(%S+)") do fields[k] = tonumber(v) or v end
    local who = fields.engine == "kelvane" and "kelvane" or ("love jit=" .. tostring(fields.jit))
    runs[who] = runs[who] or {}
    table.insert(runs[who], fields)
end

local function median(list)
    table.sort(list)
    local n = #list
    if n == 0 then return nil end
    if n % 2 == 1 then return list[(n + 1) / 2] end
    return (list[n / 2] + list[n / 2 + 1]) / 2
end

local function med(list, key)
    local values = {}
    for _, f in ipairs(list or {}) do
        if type(f[key]) == "number" then values[#values + 1] = f[key] end
    end
    return median(values)
end

local metrics = {"load_ms", "frame_ms_median", "cpu_ms_median", "main_cpu_ms", "layout_ms_median", "draw_ms_median",
    "present_ms_median"}
local heads = {"load", "frame", "cpu", "main cpu", "layout", "draw", "present"}
print("10,000 glyphs of DejaVu Sans at 16 pixels a frame; medians over rounds (ms)")
local row = {string.format("%-21s %4s", "engine", "runs")}
for _, h in ipairs(heads) do row[#row + 1] = string.format("%9s", h) end
print(table.concat(row, " "))
for _, who in ipairs({"kelvane", "love jit=on", "love jit=off"}) do
    if runs[who] then
        row = {string.format("%-21s %4d", who, #runs[who])}
        for _, m in ipairs(metrics) do
            local v = med(runs[who], m)
            row[#row + 1] = v and string.format("%9.2f", v) or string.format("%9s", "-")
        end
        print(table.concat(row, " "))
    end
end
for _, peer in ipairs({"love jit=on", "love jit=off"}) do
    if runs.kelvane and runs[peer] then
        row = {string.format("%-26s", "ratio vs " .. peer)}
        for _, m in ipairs(metrics) do
            local a, b = med(runs.kelvane, m), med(runs[peer], m)
            row[#row + 1] = (a and b and b > 0) and string.format("%9.2f", a / b) or string.format("%9s", "-")
        end
        print(table.concat(row, " "))
    end
end
