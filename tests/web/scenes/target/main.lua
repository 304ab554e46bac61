-- A render target: a small scene (a colour wheel from a vertex vector, an
-- image cut off by the target's edge, a rectangle) drawn into a 240 x 160
-- texture, shown scaled up, and tinted at its own size; a second target is
-- painted once with zo.DrawSceneNode. The image keeps its pixels' size in
-- the target (the target shows a quarter of the window's world per pixel):
-- a minified image without mipmaps samples texels that the two renderers'
-- rounding picks differently.
local images = zo.LoadImages({"badge"})
local rows = {{0, 0, 1, 1, 1, 1}}
for i = 0, 24 do
    local a = i * 15
    rows[#rows + 1] = {0.7 * cos(a), 0.7 * sin(a), 0.5 + 0.5 * cos(a), 0.5 + 0.5 * cos(a + 120),
                       0.5 + 0.5 * cos(a + 240), 1}
end
local wheel = zo.DrawVector(zo.Vector(rows), "triangle_fan", 2, 3):Translate(-0.7, 0.1)
local scene = zo.Layer(images.badge:Scale(4):Translate(0.9, -0.3), wheel, zo.Rect(-1.5, -1, 1.5, 1):Tint(0.05, 0.05, 0.2))
local target = zo.RenderTarget(scene, 240, 160, -1.5, -1, 1.5, 1)

local painted = zo.RenderTarget(nil, 64, 64, 0, 0, 0, 0, -1, -1, 1, 1)
zo.DrawSceneNode(zo.Rect(-1, -1, 0, 1):Tint(0, 0, 1), painted, 1, 1, 0, 1)
zo.DrawSceneNode(zo.Rect(-0.5, -0.5, 0.5, 0.5):Tint(0, 1, 0, 0.5), painted)

local layer = zo.Layer()
zo.root.child = layer
layer:InsertBack(zo.Rect(zo.left, zo.bottom, zo.right, zo.top):Tint(0.3, 0.3, 0.3))
layer:Insert(target:Scale(2.2):Translate(-0.35, 0.2))
layer:Insert(target:Tint(1, 0.7, 0.7):Translate(1.05, 0.6))
layer:Insert(painted:Scale(0.3):Translate(1.1, -0.6))
