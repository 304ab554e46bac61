-- Particles: every click sets off a burst of sparks where it lands.
local images = zo.LoadImages({"ball"})

local background = zo.Rect(zo.left, zo.bottom, zo.right, zo.top):Tint(0.1, 0.15, 0.3)
local bursts = zo.Layer()
zo.root.child = zo.Layer(bursts, background)

-- One system per burst: 60 small balls thrown every way for a tenth of a
-- second, falling, shrinking and fading out over about half a second.
local function burst(x, y)
    local sparks = zo.ParticleSystem{
        img = images.ball, max_particles = 60, duration = 0.1,
        life = 0.5, life_variance = 0.2,
        speed = 0.8, speed_variance = 0.4, angle_variance = 180,
        gravity_y = -1.5,
        start_size = 0.3, end_size = 0.05,
        start_color_red = 1, start_color_green = 0.8, start_color_blue = 0.2,
        end_color_alpha = 0,
    }
    local placed = sparks:Translate(x, y)
    bursts:Insert(placed)
    -- Once the last spark died, the system goes from the scene.
    sparks:Action(function()
        if sparks.finished then
            bursts:Remove(placed)
            log("burst over")
            return true    -- this action is done
        end
    end)
end

background:MouseDown(function(event)
    log(string.format("burst at %.2f %.2f", event.x, event.y))
    burst(event.x, event.y)
end)
