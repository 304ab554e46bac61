-- The debugger tests name this file's lines: keep them where they are.
local mathx = require("lib.mathx")
local frames = 0
local total = 0
local function add(a, b)
  local sum = a + b
  return sum
end
local function step(n)
  local doubled = mathx.double(n)
  total = add(total, doubled)
  return total
end
local worker = coroutine.create(function()
  while true do
    local got = coroutine.yield()
    frames = frames + 0
  end
end)
coroutine.resume(worker)
local node = zo.Translate{x = 5, y = 7}
node.tag = "mine"
function zo.Advance(dt)
  frames = frames + 1
  step(frames)
  coroutine.resume(worker, frames)
  if frames % 10 == 0 then print("frame " .. frames, node.x) end
end
big = {}
for i = 1, 250 do big[i] = i * i end
