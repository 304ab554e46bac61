-- The demo game. It grows as the engine does; for now it shows that the
-- frame loop runs: every two seconds it logs how many frames were drawn and
-- how many simulation steps ran.

local frames, steps, elapsed = 0, 0, 0

log(string.format("world %g..%g x %g..%g; Ctrl+Esc quits, Ctrl+F switches to full screen",
                  zo.left, zo.right, zo.bottom, zo.top))

function zo.Render()
    frames = frames + 1
end

local function report()
    log(string.format("%d frames, %d steps in %.2f s", frames, steps, elapsed))
    frames, steps, elapsed = 0, 0, 0
    zo.Timer(2, report)
end
zo.Timer(2, report)

function zo.Advance(dt)
    steps = steps + 1
    elapsed = elapsed + dt
    zo.AdvanceGlobalTimers(dt)
end
