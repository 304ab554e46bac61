-- Medians over the rounds of bench/sprites/compare.sh's RESULT lines, and
-- the engine's figures as ratios of the peer's (JIT on and off), per scale.
-- Run: lua5.1 bench/sprites/summarise.lua RESULTS-FILE

local runs = {}  -- runs[scale][who] = list of field tables
for line in io.lines(arg[1]) do
  local fields = {}
  for k, v in line:gmatch("(%S+)=(%S+)") do fields[k] = tonumber(v) or v end
  local scale = tostring(fields.scale or 1)
  local who = fields.engine == "kelvane" and "kelvane" or ("love jit=" .. tostring(fields.jit))
  runs[scale] = runs[scale] or {}
  runs[scale][who] = runs[scale][who] or {}
  table.insert(runs[scale][who], fields)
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

local metrics = { "frame_ms_median", "cpu_ms_median", "update_ms_median", "draw_ms_median", "present_ms_median" }
local who_order = { "kelvane", "love jit=on", "love jit=off" }
for _, scale in ipairs({ "1", "0.25" }) do
  local by = runs[scale]
  if by then
    print(string.format("\nscale %s (%s sprites), medians over rounds (ms)", scale, scale == "1" and "32x32" or "8x8"))
    print(string.format("%-14s %6s %10s %10s %10s %10s %10s", "engine", "runs", "frame", "cpu", "update", "draw", "present"))
    for _, who in ipairs(who_order) do
      if by[who] then
        local row = { string.format("%-14s %6d", who, #by[who]) }
        for _, m in ipairs(metrics) do
          local v = med(by[who], m)
          row[#row + 1] = v and string.format("%10.2f", v) or string.format("%10s", "-")
        end
        print(table.concat(row, " "))
      end
    end
    for _, peer in ipairs({ "love jit=on", "love jit=off" }) do
      if by.kelvane and by[peer] then
        local row = { string.format("%-21s", "ratio vs " .. peer) }
        for _, m in ipairs(metrics) do
          local a, b = med(by.kelvane, m), med(by[peer], m)
          row[#row + 1] = (a and b and b > 0) and string.format("%10.2f", a / b) or string.format("%10s", "-")
        end
        print(table.concat(row, " "))
      end
    end
    if by.kelvane then
      for _, peer in ipairs({ "love jit=on", "love jit=off" }) do
        local main, sub = med(by.kelvane, "main_cpu_ms"), med(by[peer] or {}, "draw_ms_median")
        if main and sub then
          print(string.format("kelvane main-thread CPU per frame %.2f ms vs %s draw submission %.2f ms (%.2f)",
            main, peer, sub, main / sub))
        end
      end
    end
  end
end
