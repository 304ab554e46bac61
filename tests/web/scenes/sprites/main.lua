-- Images from an atlas, scaled, turned and tinted, and an animated sprite,
-- over a backdrop of stripes (filtered edges show against them).
local frames = zo.AddSpriteFiles({}, "spin", 8)
local names = {"badge", "spark"}
table.append(names, frames)
local images = zo.LoadImages(names)

local layer = zo.Layer()
zo.root.child = layer
for i = 0, 11 do
    local x = zo.left + i * zo.width / 12
    local shade = 0.15 + 0.1 * (i % 2)
    layer:InsertBack(zo.Rect(x, zo.bottom, x + zo.width / 12, zo.top):Tint(shade, shade, shade + 0.05))
end
layer:Insert(images.badge:Translate(-1.05, 0.5))
layer:Insert(images.badge:Scale(1.6):Rotate(30):Translate(-0.1, 0.45))
layer:Insert(images.badge:Scale(0.45):Tint(1, 0.5, 0.3):Translate(0.8, 0.6))
layer:Insert(images.spark:Scale(3):Translate(1.2, 0.2))
local sprite_frames = {}
for i, name in ipairs(frames) do sprite_frames[i] = images[name] end
-- Two sprites a few frames apart: the capture shows two frames of the run.
layer:Insert(zo.Sprite(sprite_frames, 12):Translate(-0.9, -0.5))
local later = zo.Sprite(sprite_frames, 12)
layer:Insert(later:Scale(1.8):Rotate(-20):Translate(0.5, -0.45))
later.curr_frame = 4

function zo.Advance(dt)
    zo.AdvanceGlobalSprites(dt)
end
