-- The demo's three-dimensional corner: a Wavefront model (spot.obj, a cow
-- in the public domain; see spot_LICENSE.txt) turning under a directional
-- light, in perspective, depth-tested, with back faces culled and fog that
-- darkens its far side. Called with the demo's layer.

local layer = ...

local cow = zo.LoadModels({"spot"}).spot

-- Turning about the vertical axis: tip y onto z, spin about z, tip back.
local spin = zo.Rotate(zo.Pitch(cow, -90), 0)
local upright = zo.Pitch(spin, 90)
local tilted = zo.Pitch(upright, 15)
local placed = zo.Translate(zo.Scale(tilted, {scale = 0.32}), 1.12, 0.12)

local surface = zo.Material{child = placed, diffuse_red = 0.95, diffuse_green = 0.7, diffuse_blue = 0.45,
                            specular_red = 0.4, specular_green = 0.4, specular_blue = 0.4, shininess = 24}
local solid = zo.CullFace(zo.DepthTest(surface))
local fogged = zo.Fog{child = solid, fstart = 1.8, fend = 2.6, red = 0.12, green = 0.12, blue = 0.17}
local sun = zo.Light{child = fogged, fixed = true, x = -0.6, y = 0.8, z = 1,
                     ambient_red = 0.15, ambient_green = 0.15, ambient_blue = 0.15}
layer:Insert(zo.Perspective(zo.Lighting(sun)))

spin:Action(function(dt)
    spin.angle = spin.angle + 40 * dt
end)
