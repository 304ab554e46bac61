-- N rectangles, each under its own translate and rotate node, in one layer;
-- every simulation step moves and turns all of them from Lua.
local n = tonumber(os.getenv("BENCH_NODES")) or 1000
local layer = zo.Layer()
local moved = {}
for i = 1, n do
    local rotate = zo.Rect(-0.02, -0.02, 0.02, 0.02):Tint(i % 3 / 2, i % 5 / 4, i % 7 / 6):Rotate(i)
    local translate = rotate:Translate(0, 0)
    layer:Insert(translate)
    moved[i] = {translate = translate, rotate = rotate, phase = i * 0.37}
end
zo.root.child = layer

local t = 0
function zo.Advance(dt)
    t = t + dt
    for i = 1, n do
        local m = moved[i]
        local a = m.phase + t
        m.translate.x = 1.4 * math.sin(a * 0.7)
        m.translate.y = 0.9 * math.cos(a * 1.3)
        m.rotate.angle = a * 90
    end
end
