-- Sound: a click for every hit and a tune that loops while the game runs.
zo.RestoreState()
zo.state.best = zo.state.best or 0

-- click.wav and music.ogg; a file that cannot be read is logged and left out.
local sounds = zo.LoadSamples({"click", "music"})
log(string.format("click %.2f s, music %.1f s", sounds.click:Length(), sounds.music:Length()))

local images = zo.LoadImages({"ball", {font = "digits", glyphs = "0123456789BCEORST"}}, "nearest", "nearest")
local spots = {{0.6, 0.3}, {-0.8, -0.4}, {0.2, -0.6}, {-0.4, 0.5}}

local background = zo.Rect(zo.left, zo.bottom, zo.right, zo.top):Tint(0.1, 0.15, 0.3)
local spin = images.ball:Rotate(0)
local place = spin:Translate(spots[1][1], spots[1][2])

local score = 0
local label = zo.Wrap()
local pop = label:Scale(2)
local best = zo.Wrap()
local function show_score()
    label.child = zo.Text("SCORE " .. score, images.digits, "left", "top")
    best.child = zo.Text("BEST " .. zo.state.best, images.digits, "right", "top")
end
show_score()

-- A track plays its queue while it is in the scene: here it is part of the layer.
local music = zo.Track(0.5)                -- gain 0.5: half the file's volume
music:Queue(sounds.music)
music:SetLoop(true)
music:Play()

local scene = zo.Layer(pop:Translate(zo.left + 0.1, zo.top - 0.1),
                       best:Scale(2):Translate(zo.right - 0.1, zo.top - 0.1),
                       place, background, music)
zo.root.child = scene

spin:Action(function(dt)
    spin.angle = spin.angle + 90 * dt
end)

local spot = 1
local function jump()
    spot = spot % #spots + 1
    place:Tween{x = spots[spot][1], y = spots[spot][2], time = 0.3, easing = "out"}
    zo.Timer(1, jump)
end
zo.Timer(1, jump)

images.ball:MouseDown(function()
    score = score + 1
    if score > zo.state.best then
        zo.state.best = score
    end
    show_score()
    sounds.click:Play(1 + 0.05 * (score % 5))  -- pitch: a little higher each hit
    pop.scale = 3
    pop:Tween{scale = 2, time = 0.4, easing = "backout"}
    log("hit " .. score .. ", music queue " .. music:NumQueued())
end, -0.1, -0.1, 0.1, 0.1)

-- A key pauses and resumes the music.
local paused = false
scene:KeyDown(function(e)
    if e.key == "M" then
        paused = not paused
        if paused then music:Pause() else music:Play() end
        log(paused and "music paused" or "music playing")
    end
    return false
end)

function zo.Advance(dt)
    zo.ExecuteActions(dt)
    zo.AdvanceGlobalTimers(dt)
end
