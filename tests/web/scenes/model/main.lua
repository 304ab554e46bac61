-- The demo's model (spot.obj) in perspective, depth-tested with back faces
-- culled, under a directional light and a weaker point light, in a shiny
-- material, with fog that fades its far side; turned a step every frame.
local cow = zo.LoadModels({"spot"}).spot
local spin = zo.Rotate(zo.Pitch(cow, -90), 20)
local placed = zo.Translate(zo.Scale(zo.Pitch(zo.Pitch(spin, 90), 15), {scale = 0.8}), 0, -0.05)
local surface = zo.Material{child = placed, diffuse_red = 0.95, diffuse_green = 0.7, diffuse_blue = 0.45,
                            specular_red = 0.5, specular_green = 0.5, specular_blue = 0.5, shininess = 24}
local solid = zo.CullFace(zo.DepthTest(surface))
local fogged = zo.Fog{child = solid, fstart = 1.3, fend = 2.9, red = 0.12, green = 0.12, blue = 0.17}
local lamp = zo.Light{child = fogged, x = 0.8, y = 0.2, z = 1.5, diffuse_red = 0.3, diffuse_green = 0.3,
                      diffuse_blue = 0.6}
local sun = zo.Light{child = lamp, fixed = true, x = -0.6, y = 0.8, z = 1,
                     ambient_red = 0.15, ambient_green = 0.15, ambient_blue = 0.15}
zo.root.child = zo.Layer(zo.Perspective(zo.Lighting(sun)), zo.Rect(zo.left, zo.bottom, zo.right, zo.top):Tint(0.12, 0.12, 0.17))

spin:Action(function(dt)
    spin.angle = spin.angle + 40 * dt
end)

function zo.Advance(dt)
    zo.ExecuteActions(dt)
end
