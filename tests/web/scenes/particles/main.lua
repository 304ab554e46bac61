-- Particle systems: a fountain that has run for a while, added to what is
-- behind it, a trail, and a burst at the click input.txt gives, all drawn
-- with the demo's spark image. No setting has a variance: the shared random
-- stream the variances draw from (POSIX random()) is another generator in
-- the browser's C library, and a zero variance makes every draw the same.
local images = zo.LoadImages({"spark"})
local layer = zo.Layer()
zo.root.child = layer
layer:InsertBack(zo.Rect(zo.left, zo.bottom, zo.right, zo.top):Tint(0.05, 0.05, 0.12))
local fountain = zo.ParticleSystem{img = images.spark, max_particles = 300, life = 1.6, speed = 1.6,
    emission_rate = 40, angle = 70, gravity_y = -1.4, start_size = 3, end_size = 0.8,
    tangential_accel = 0.4, start_spin = 0, end_spin = 180,
    start_color_blue = 0.3, end_color_green = 0.4, end_color_blue = 0, end_color_alpha = 0}
layer:Insert(zo.BlendMode(fountain, "add"):Translate(-0.9, -0.9))
local trail = zo.ParticleSystem{img = images.spark, max_particles = 100, life = 2, speed = 0.5,
    emission_rate = 25, angle = 180, start_size = 1.5, end_size = 3, start_color_red = 0.3,
    end_color_red = 1, end_color_alpha = 0.2}
layer:Insert(trail:Translate(1.3, 0.7))
layer:MouseDown(function(e)
    -- Spaced out, and blended normally: added on top of each other, the
    -- renderers' rounding adds up as well.
    local burst = zo.ParticleSystem{img = images.spark, max_particles = 80, duration = 0.4,
        emission_rate = 50, life = 0.7, speed = 0.9, angle = 30, gravity_y = -1.5, damping = 1.2,
        start_size = 0.7, end_size = 0.15, start_color_red = 0.4, start_color_green = 0.8,
        end_color_red = 1, end_color_green = 1, end_color_blue = 0.6, end_color_alpha = 0}
    layer:Insert(burst:Translate(e.x, e.y))
    return false
end)
