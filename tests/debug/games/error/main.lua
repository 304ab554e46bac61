local frames = 0
local function fail(n)
  error("boom at frame " .. n)
end
function zo.Advance(dt)
  frames = frames + 1
  if frames == 3 then fail(frames) end
end
