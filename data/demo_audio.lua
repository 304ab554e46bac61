-- Sound: a tune that loops on a track while the track is in the scene, and
-- a click, at a slightly different pitch each time, for every mouse press
-- the button does not take. Press M to pause or resume the tune.
-- (tools/make_demo_sounds.sh makes the files.)
local layer = ...

local sounds = zo.LoadSamples{"music", "click"}

if sounds.music then
    local music = zo.Track(0.6)
    music:Queue(sounds.music)
    music:SetLoop(true)
    music:Play()
    layer:Insert(music)
    local playing = true
    layer:KeyDown(function(e)
        if e.key == "M" then
            playing = not playing
            if playing then music:Play() else music:Pause() end
        end
        return false
    end)
end

if sounds.click then
    layer:MouseDown(function()
        sounds.click:Play(0.9 + 0.2 * math.random(), 0.8)
        return false
    end)
end
