-- Particles, vectors, a seeded generator and a render target. A click
-- anywhere bursts into sparks whose colours come from a seeded generator
-- (so every run shows the same sequence of colours). In the top-left
-- corner, a picture-in-picture: a spinning colour wheel drawn from a vertex
-- vector and a fountain of sparks, rendered into a texture of its own every
-- frame and shown at a quarter of its size.
local layer = ...

local images = zo.LoadImages({"spark"})
local rng = zo.Random(2024)

local function hue_colour(h)
    return 0.5 + 0.5 * cos(h), 0.5 + 0.5 * cos(h + 120), 0.5 + 0.5 * cos(h + 240)
end

-- Sparks on a click. Finished bursts are taken out at the next click.
local sparks = zo.Layer()
layer:Insert(sparks)
local bursts = {}
layer:MouseDown(function(e)
    for i = #bursts, 1, -1 do
        if bursts[i].system.finished then
            sparks:Remove(bursts[i].node)
            table.remove(bursts, i)
        end
    end
    local r, g, b = hue_colour(rng:Int(0, 359))
    local system = zo.ParticleSystem{img = images.spark, max_particles = 80, duration = 0.1,
        emission_rate = 800, life = 0.7, life_variance = 0.25, speed = 0.9, speed_variance = 0.5,
        angle_variance = 180, gravity_y = -1.5, damping = 1.2, start_size = 0.7, end_size = 0.15,
        start_color_red = r, start_color_green = g, start_color_blue = b,
        start_color_variance_red = 0.15, start_color_variance_green = 0.15, start_color_variance_blue = 0.15,
        end_color_red = 1, end_color_green = 1, end_color_blue = 0.6, end_color_alpha = 0}
    local node = zo.BlendMode(system, "add"):Translate(e.x, e.y)
    sparks:Insert(node)
    bursts[#bursts + 1] = {system = system, node = node}
    return false
end)

-- The picture-in-picture's own scene, in the world -1.5..1.5 by -1..1.
local rows = {{0, 0, 1, 1, 1, 1}}
for i = 0, 24 do
    local a = i * 15
    local r, g, b = hue_colour(a)
    rows[#rows + 1] = {0.7 * cos(a), 0.7 * sin(a), r, g, b, 1}
end
local wheel = zo.DrawVector(zo.Vector(rows), "triangle_fan", 2, 3):Rotate(0):Translate(-0.7, 0.1)
wheel:Action(function(dt, node)
    node.child.angle = node.child.angle + 90 * dt
end)
local fountain = zo.ParticleSystem{img = images.spark, max_particles = 300, life = 1.6, speed = 2.2,
    speed_variance = 0.25, angle = 90, angle_variance = 12, gravity_y = -2.6, start_size = 3,
    end_size = 0.8, start_color_blue = 0.3, end_color_green = 0.4, end_color_blue = 0, end_color_alpha = 0}
-- (A layer draws its last node first.)
local pip_scene = zo.Layer(zo.BlendMode(fountain, "add"):Translate(0.7, -0.95), wheel,
    zo.Rect(-1.5, -1, 1.5, 1):Tint(0.05, 0.05, 0.15))
-- 240 x 160 pixels of that world, shown as 240 x 160 design pixels.
local pip = zo.RenderTarget(pip_scene, 240, 160, -1.5, -1, 1.5, 1)
local w, h = pip.right - pip.left, pip.top - pip.bottom
local frame = zo.Rect(-w / 2 - 0.015, -h / 2 - 0.015, w / 2 + 0.015, h / 2 + 0.015):Tint(0.8, 0.8, 0.9)
layer:Insert(zo.Layer(pip, frame):Translate(zo.left + w / 2 + 0.08, zo.top - h / 2 - 0.08))
