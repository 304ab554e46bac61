-- Medians over the rounds of bench/sprites/compare.sh's RESULT lines, and
-- the engine's figures as ratios of the peer's (JIT on and off), per scale.
-- Run: lua5.1 bench/sprites/summarise.lua RESULTS-FILE
local here = arg[0]:match("^(.*)/[^/]*$") or "."
local summary = dofile(here .. "/../support/summary.lua")

local runs = summary.read(arg[1], function(fields)
  return tostring(fields.scale or 1) .. " " .. summary.who(fields)
end)
for _, scale in ipairs({ "1", "0.25" }) do
  local by = {}
  for _, who in ipairs(summary.engines) do by[who] = runs[scale .. " " .. who] end
  if next(by) then
    print(string.format("\nscale %s (%s sprites), medians over rounds (ms)", scale, scale == "1" and "32x32" or "8x8"))
    summary.print_table(by, { "frame_ms_median", "cpu_ms_median", "update_ms_median", "draw_ms_median",
      "present_ms_median" }, { "frame", "cpu", "update", "draw", "present" })
    for _, peer in ipairs({ "love jit=on", "love jit=off" }) do
      local main, sub = summary.med(by.kelvane, "main_cpu_ms"), summary.med(by[peer], "draw_ms_median")
      if main and sub then
        print(string.format("kelvane main-thread CPU per frame %.2f ms vs %s draw submission %.2f ms (%.2f)",
          main, peer, sub, main / sub))
      end
    end
  end
end
