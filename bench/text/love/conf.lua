-- The text benchmark's peer window: 960 x 640 as the engine opens it, no
-- vertical sync, 24 depth bits like the engine.
function love.conf(t)
    t.identity = "bench_text"
    t.window.title = "bench text"
    t.window.width = 960
    t.window.height = 640
    t.window.vsync = 0
    t.window.depth = 24
    t.window.msaa = 0
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
    t.modules.physics = false
    t.modules.video = false
end
