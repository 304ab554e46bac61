-- The browser tests' game: logs what it is handed, counts its runs in the
-- saved state and plays a sample, so the test can check each in the console.
zo.RestoreState()
zo.state.runs = (zo.state.runs or 0) + 1
zo.SaveState()
log("runs " .. zo.state.runs)

local background = zo.Rect(zo.left, zo.bottom, zo.right, zo.top):Tint(0.2, 0.4, 0.6)
zo.root.child = background
background:MouseDown(function(event)
    log(string.format("mouse down %d %.2f %.2f", event.button, event.x, event.y))
    return true
end)
background:KeyDown(function(event)
    log("key down " .. event.key)
end)
background:KeyUp(function(event)
    log("key up " .. event.key)
end)
background:Text(function(event)
    log("text " .. event.text)
end)

local sounds = zo.LoadSamples({"click"})
sounds.click:Play()
log("sample started")
