-- Motion: the ball spins, jumps to the next spot every second with a tween,
-- and the score pops when it grows.
local images = zo.LoadImages({"ball", {font = "digits", glyphs = "0123456789BCEORST"}}, "nearest", "nearest")
local spots = {{0.6, 0.3}, {-0.8, -0.4}, {0.2, -0.6}, {-0.4, 0.5}}

local background = zo.Rect(zo.left, zo.bottom, zo.right, zo.top):Tint(0.1, 0.15, 0.3)
local spin = images.ball:Rotate(0)
local place = spin:Translate(spots[1][1], spots[1][2])

local score = 0
local label = zo.Wrap()
local pop = label:Scale(2)
local function show_score()
    label.child = zo.Text("SCORE " .. score, images.digits, "left", "top")
end
show_score()

local scene = zo.Layer(pop:Translate(zo.left + 0.1, zo.top - 0.1), place, background)
zo.root.child = scene

-- An action runs every simulation step while its node is in the scene.
spin:Action(function(dt)
    spin.angle = spin.angle + 90 * dt     -- a quarter turn a second
end)

-- A timer calls its function once; this one starts the next jump each time.
local spot = 1
local function jump()
    spot = spot % #spots + 1
    place:Tween{x = spots[spot][1], y = spots[spot][2], time = 0.3, easing = "out"}
    log("jump to " .. spot)
    zo.Timer(1, jump)
end
zo.Timer(1, jump)

images.ball:MouseDown(function()
    score = score + 1
    show_score()
    pop.scale = 3                          -- grow at once, then shrink back
    pop:Tween{scale = 2, time = 0.4, easing = "backout"}
    log("hit " .. score)
end, -0.1, -0.1, 0.1, 0.1)

-- The engine calls zo.Advance(dt) every simulation step. The default runs
-- zo.ExecuteActions(dt) only; a game that replaces it must call that
-- itself, or no action or tween moves. Timers need zo.AdvanceGlobalTimers.
function zo.Advance(dt)
    zo.ExecuteActions(dt)
    zo.AdvanceGlobalTimers(dt)
end
