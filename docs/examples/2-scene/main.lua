-- A scene: a layer holding the background and a target made of two
-- squares, placed by wrap nodes.
local background = zo.Rect(zo.left, zo.bottom, zo.right, zo.top):Tint(0.1, 0.15, 0.3)

-- A red square with a smaller white one on it, turned by 45 degrees and
-- moved to (0.6, 0.3). The first node of a layer is drawn in front.
local target = zo.Layer(
    zo.Rect(-0.04, -0.04, 0.04, 0.04),                -- white (no tint)
    zo.Rect(-0.1, -0.1, 0.1, 0.1):Tint(0.9, 0.2, 0.2))
local place = target:Rotate(45):Translate(0.6, 0.3)

local scene = zo.Layer()
scene:Insert(background)   -- Insert puts a node in front of what is there
scene:Insert(place)
zo.root.child = scene

-- Wrap nodes keep their fields: change them and the next frame shows it.
place.x = place.x - 1.2    -- now at (-0.6, 0.3)
