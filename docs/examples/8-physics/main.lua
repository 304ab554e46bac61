-- Physics: three balls fall, bounce on the ground and roll; clicking a ball
-- scores and kicks it back up.
local images = zo.LoadImages({"ball", {font = "digits", glyphs = "0123456789BCEORST"}}, "nearest", "nearest")

-- scale: one metre of the simulation is 0.1 world units, so a ball of
-- radius 0.1 is 2 m wide and the window 30 m across. Gravity is in m/s².
local world = box2d.World{gy = -9.8, scale = 0.1}

-- The ground and the walls: a static body (the default) with an open chain.
local ground = world:Body{}
local walls = ground:Chain({-1.5, 1, -1.5, -0.8, 1.5, -0.8, 1.5, 1})

local background = zo.Rect(zo.left, zo.bottom, zo.right, zo.top):Tint(0.1, 0.15, 0.3)
local floor = zo.Rect(zo.left, zo.bottom, zo.right, -0.8):Tint(0.3, 0.5, 0.2)
local scene = zo.Layer(floor, background)

local score = 0
local label = zo.Wrap()
local function show_score()
    label.child = zo.Text("SCORE " .. score, images.digits, "left", "top")
end
show_score()
scene:Insert(label:Scale(2):Translate(zo.left + 0.1, zo.top - 0.1))

local ball_number = {}                   -- fixture -> which ball
for i, x in ipairs({-0.8, 0, 0.8}) do
    local ball = world:Body{type = "dynamic", x = x, y = 0.6}
    local shape = ball:Circle(0.1, 0, 0, {restitution = 0.6, friction = 0.4})
    ball_number[shape] = i
    -- A body is a wrap node: its child is drawn where the body is, turned
    -- with it, and a handler inside it sees the ball's own coordinates.
    local picture = zo.Wrap(images.ball)
    picture:MouseDown(function()
        score = score + 1
        show_score()
        ball:Impulse(0, 30)              -- newton seconds, at the centre: straight up
        log("hit ball " .. i)
    end, -0.1, -0.1, 0.1, 0.1)
    ball.child = picture
    scene:Insert(ball)
end
zo.root.child = scene

-- Nothing moves until the game steps the world. Then world:Contacts() tells
-- which fixtures began (or stopped) touching during that step.
local landed = {}
scene:Action(function(dt)
    world:Step(dt)
    for _, contact in ipairs(world:Contacts()) do
        local i = ball_number[contact.a] or ball_number[contact.b]
        local on_ground = contact.a == walls or contact.b == walls
        if contact.began and on_ground and not landed[i] then
            landed[i] = true
            log(string.format("ball %d landed at %.2f, impulse %.1f", i, contact.x, contact.impulse))
        end
    end
end)
