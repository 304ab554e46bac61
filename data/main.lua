-- The Kelvane demo: rectangles under translate, rotate, scale, tint and
-- blend-mode nodes, animated every simulation step.

local layer = zo.Layer()
zo.root.child = layer

-- A backdrop of stripes.
for i = 0, 11 do
    local x = zo.left + i * zo.width / 12
    local shade = 0.12 + 0.04 * (i % 2)
    layer:InsertBack(zo.Rect(x, zo.bottom, x + zo.width / 12, zo.top):Tint(shade, shade, shade + 0.05))
end

-- A ring of spinning squares, each with its own colour.
local ring = {}
for i = 1, 12 do
    local a = i * 30
    local square = zo.Rect(-0.08, -0.08, 0.08, 0.08)
        :Tint(0.5 + 0.5 * cos(a), 0.5 + 0.5 * cos(a + 120), 0.5 + 0.5 * cos(a + 240))
    local spin = square:Rotate(0)
    local pulse = spin:Scale(1)
    local place = pulse:Translate(0.7 * cos(a), 0.7 * sin(a))
    layer:Insert(place)
    ring[i] = {spin = spin, pulse = pulse, place = place, angle = a}
end

-- Three translucent discs that add their light where they overlap.
local glow = zo.Layer()
local discs = {}
for i, colour in ipairs({{1, 0.2, 0.2}, {0.2, 1, 0.2}, {0.2, 0.2, 1}}) do
    local disc = zo.Rect(-0.25, -0.25, 0.25, 0.25):Tint(colour[1], colour[2], colour[3], 0.6):Rotate(45)
    local place = disc:Translate(0, 0)
    glow:Insert(place)
    discs[i] = {place = place, spin = disc}
end
layer:Insert(zo.BlendMode(glow, "add"))

-- A bar that sweeps across the bottom, sheared like a parallelogram.
local bar = zo.Rect(-0.15, -0.05, 0.15, 0.05):Tint(1, 0.8, 0.2):Shear(0, 0, 0.8):Translate(0, zo.bottom + 0.12)
layer:Insert(bar)

-- A cursor that follows the mouse: the layer's move handler sees every
-- pointer move in world coordinates.
-- An aiming line runs to it from the middle of the bottom edge.
local aim_from = {0, zo.bottom + 0.05}
local aim = zo.Line{aim_from[1], aim_from[2], 0, 0, width = 0.012}
layer:Insert(aim:Tint(1, 1, 1, 0.45))
local cursor = zo.Rect(-0.03, -0.03, 0.03, 0.03):Tint(1, 1, 1):Rotate(45):Translate(0, 0)
layer:Insert(cursor)
layer:MouseMove(function(e)
    cursor.x, cursor.y = e.x, e.y
    aim:SetPoints{aim_from[1], aim_from[2], e.x, e.y}
    return false
end)

-- A button: click it, or press space, to switch the ring between spinning
-- and standing still.
local button_face = zo.Rect(-0.3, -0.08, 0.3, 0.08):Tint(0.2, 0.6, 0.3)
local button = button_face:Translate(zo.right - 0.4, zo.top - 0.15)
layer:Insert(button)
local spinning = true
local function toggle()
    spinning = not spinning
    button_face.red, button_face.green = spinning and 0.2 or 0.7, spinning and 0.6 or 0.2
end
button_face:MouseDown(function() toggle() end, -0.3, -0.08, 0.3, 0.08)
layer:KeyDown(function(e)
    if e.key == "space" then toggle() end
    return false
end)

-- Tweened motion: the button slides in, and a marker bounces from side to
-- side, each leg started by the end of the one before.
button.x = zo.right + 0.4
button:Tween{x = zo.right - 0.4, time = 1.2, delay = 0.3, easing = "backout"}
local marker = zo.Rect(-0.05, -0.05, 0.05, 0.05):Tint(1, 0.45, 0.1):Translate(zo.left + 0.2, zo.bottom + 0.35)
layer:Insert(marker)
local go_left, go_right
function go_right() marker:Tween{x = zo.right - 0.2, time = 1.6, easing = "bounce", action = go_left} end
function go_left() marker:Tween{x = zo.left + 0.2, time = 1.6, easing = "elastic", action = go_right} end
go_right()

-- Pictures from an atlas: a title in a bitmap font, badges, and an
-- animated sprite. Text in a TrueType font is in demo_text.lua.
local star_frames = zo.AddSpriteFiles({}, "spin", 8)
local names = {"badge", {font = "font", glyphs = import("font_glyphs")}}
table.append(names, star_frames)
local images = zo.LoadImages(names)
local font = images.font
font.space = 0.35
local title = zo.Text("Kelvane", font, "centre", "center"):Scale(1.2):Translate(0, zo.top - 0.16)
layer:Insert(title)
for i = -1, 1, 2 do
    layer:Insert(images.badge:Scale(0.6):Translate(i * 1.25, -0.55))
end
local frames = {}
for i, name in ipairs(star_frames) do frames[i] = images[name] end
local star = zo.Sprite(frames, 12)
layer:Insert(star:Translate(zo.left + 0.35, 0))
import("demo_physics")(layer)

import("demo_threed", layer)

import("demo_audio", layer)
import("demo_particles", layer)
import("demo_text", layer)

local t, spin = 0, 0
function zo.Advance(dt)
    zo.ExecuteActions(dt)
    zo.AdvanceGlobalSprites(dt)
    t = t + dt
    if spinning then spin = spin + dt end
    for i, r in ipairs(ring) do
        r.spin.angle = spin * 90 + i * 15
        r.pulse.scale = 1 + 0.3 * sin(t * 120 + i * 30)
        local a = r.angle + t * 20
        r.place.x, r.place.y = 0.7 * cos(a), 0.7 * sin(a)
    end
    for i, d in ipairs(discs) do
        local a = t * 60 + i * 120
        d.place.x, d.place.y = 0.25 * cos(a), 0.25 * sin(a)
        d.spin.angle = -t * 45
    end
    bar.x = (zo.width / 2 - 0.3) * sin(t * 40)
end

log("Kelvane demo: click the green button or press space; type to write in the text panel; M pauses the music; hold the arrow keys to blow the physics pile; Ctrl+Esc quits, Ctrl+F switches to full screen")
