-- The physics playground at the lower right: balls and crates fall onto a
-- chain and pile up in its valley. Clicking casts a short ray down through
-- the pointer; the first body it meets is kicked upwards and turns red.
-- A body that lands hard flashes white for a moment (from the world's
-- contact events); holding the left or right arrow key blows the pile
-- sideways (polled each step). Returns a function that puts the playground
-- into a layer.

return function(layer)
    -- Script units are the demo's world units; Box2D works in tenths of them.
    local world = box2d.World{gy = -9.8, scale = 0.1, debug = true}
    local ground = world:Body{}
    ground:Chain{0.82, -0.25, 0.95, -0.72, 1.15, -0.85, 1.35, -0.72, 1.47, -0.2}

    local playground = zo.Layer()
    playground:Insert(ground)
    layer:Insert(playground)

    local bodies, spawned, clock = {}, 0, 0
    local flashes = {}  -- body -> seconds of flash left
    local function spawn()
        spawned = spawned + 1
        local x = 1.0 + 0.3 * ((spawned * 0.618) % 1)
        local body = world:Body{type = "dynamic", x = x, y = 0.75, angle = spawned * 37}
        local shade = 0.4 + 0.5 * ((spawned * 0.382) % 1)
        if spawned % 2 == 0 then
            body:Circle(0.04, 0, 0, {restitution = 0.3, density = 1})
            body.child = zo.Rect(-0.012, -0.012, 0.012, 0.012):Tint(0.2, shade, 1)
        else
            body:Polygon({-0.035, -0.035, 0.035, -0.035, 0.035, 0.035, -0.035, 0.035}, {friction = 0.5})
            body.child = zo.Rect(-0.035, -0.035, 0.035, 0.035):Tint(1, shade, 0.2)
        end
        playground:Insert(body)
        table.insert(bodies, body)
        -- Keep a dozen: the oldest is destroyed and taken out of the scene.
        if #bodies > 12 then
            local old = table.remove(bodies, 1)
            old:Destroy()
            playground:Remove(old)
        end
    end

    -- The child's own colour, to return to after a flash.
    local function colour(body)
        local c = body.child
        c.base = c.base or {c.red, c.green, c.blue}
        return c
    end

    playground:Action(function(dt)
        clock = clock + dt
        if clock > 0.6 then
            clock = 0
            spawn()
        end
        local wind = (zo.IsKeyDown("right") and 1 or 0) - (zo.IsKeyDown("left") and 1 or 0)
        if wind ~= 0 then
            for _, body in ipairs(bodies) do body:Force(wind * 1.5, 0) end
        end
        world:Step(dt)
        for _, contact in ipairs(world:Contacts()) do
            if contact.began and contact.impulse > 1 then
                for _, fixture in ipairs({contact.a, contact.b}) do
                    local body = fixture.body
                    if body ~= ground and not body.destroyed then flashes[body] = 0.15 end
                end
            end
        end
        for body, left in pairs(flashes) do
            local c = colour(body)
            left = left - dt
            flashes[body] = left > 0 and left or nil
            local t = math.max(left, 0) / 0.15
            c.red = c.base[1] + (1 - c.base[1]) * t
            c.green = c.base[2] + (1 - c.base[2]) * t
            c.blue = c.base[3] + (1 - c.base[3]) * t
        end
    end)

    playground:MouseDown(function(e)
        for _, hit in ipairs(world:RayCast(e.x, e.y + 0.08, e.x, e.y - 0.08)) do
            local body = hit.fixture.body
            if body ~= ground then
                body:Impulse(0, 5)
                colour(body).base = {1, 0.15, 0.15}
                body.child.red, body.child.green, body.child.blue = 1, 0.15, 0.15
                return true
            end
        end
        return false
    end, 0.8, -1, 1.5, 0.8)
end
