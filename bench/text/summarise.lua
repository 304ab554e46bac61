-- Medians over the rounds of bench/text/compare.sh's RESULT lines, and the
-- engine's figures as ratios of the peer's (JIT on and off).
-- Run: lua5.1 bench/text/summarise.lua RESULTS-FILE
local here = arg[0]:match("^(.*)/[^/]*$") or "."
local summary = dofile(here .. "/../support/summary.lua")

local runs = summary.read(arg[1], summary.who)
print("10,000 glyphs of DejaVu Sans at 16 pixels a frame; medians over rounds (ms)")
summary.print_table(runs,
  { "load_ms", "frame_ms_median", "cpu_ms_median", "main_cpu_ms", "layout_ms_median", "draw_ms_median",
    "present_ms_median" },
  { "load", "frame", "cpu", "main cpu", "layout", "draw", "present" })
