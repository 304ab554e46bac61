-- 3D: a lit cube turning in perspective.
local cube = zo.LoadModels({"cube"}).cube    -- cube.obj, with a normal for each face

-- Turn about the vertical axis (tip y onto z, spin about z, tip back), then
-- tilt the whole towards the viewer so that the top face shows.
local spin = zo.Pitch(cube, -90):Rotate(0)
local tilted = zo.Pitch(zo.Pitch(spin, 90), 25)
local placed = tilted:Scale(0.4)             -- the model is 2 units wide: now 0.8

-- Hidden faces: cull the back ones and test depth; then the surface colour,
-- one light shining from the upper left front, lighting on, perspective.
local solid = zo.DepthTest(zo.CullFace(placed))
local surface = zo.Material{child = solid, diffuse_red = 1, diffuse_green = 0.6, diffuse_blue = 0.15,
                            ambient_red = 0.3, ambient_green = 0.2, ambient_blue = 0.1}
local sun = zo.Light{child = surface, fixed = true, x = -0.5, y = 0.8, z = 1}
local view = zo.Perspective(zo.Lighting(sun))

local background = zo.Rect(zo.left, zo.bottom, zo.right, zo.top):Tint(0.1, 0.15, 0.3)
zo.root.child = zo.Layer(view, background)

spin:Action(function(dt)
    spin.angle = spin.angle + 45 * dt
end)
log("cube loaded")
