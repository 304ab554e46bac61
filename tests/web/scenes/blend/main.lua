-- Tints and every blend mode, over a backdrop of coloured bands so that
-- each mode's arithmetic shows against several colours.
local layer = zo.Layer()
zo.root.child = layer
local bands = {{0.9, 0.2, 0.2}, {0.2, 0.8, 0.3}, {0.2, 0.3, 0.9}, {0.9, 0.9, 0.9}, {0.1, 0.1, 0.1}}
for i, c in ipairs(bands) do
    local y = zo.top - (i - 1) * zo.height / #bands
    layer:InsertBack(zo.Rect(zo.left, y - zo.height / #bands, zo.right, y):Tint(c[1], c[2], c[3]))
end
local modes = {"normal", "invert", "add", "subtract", "color", "multiply", "off"}
for i, mode in ipairs(modes) do
    local x = zo.left + 0.25 + (i - 1) * 0.42
    local square = zo.Rect(-0.17, -0.85, 0.17, 0.85):Tint(0.6, 0.5, 0.9, 0.7)
    layer:Insert(zo.BlendMode(square, mode):Translate(x, 0))
end
-- Nested tints multiply; alpha below one fades what they draw.
local inner = zo.Layer(zo.Rect(-0.1, -0.1, 0.1, 0.1), zo.Rect(0.12, -0.1, 0.32, 0.1):Tint(0.5, 1, 1, 0.5))
layer:Insert(zo.Tint(zo.Tint(inner, 1, 0.8, 0.2), 0.8, 0.8, 1, 0.75):Rotate(20):Translate(-0.6, 0.75))
