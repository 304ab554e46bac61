-- Input: click the ball to score, click anywhere else to miss, press
-- space to hide the ball and show it again.
local images = zo.LoadImages({"ball", {font = "digits", glyphs = "0123456789BCEORST"}}, "nearest", "nearest")

local background = zo.Rect(zo.left, zo.bottom, zo.right, zo.top):Tint(0.1, 0.15, 0.3)
local ball = zo.Wrap(images.ball)          -- a slot: ball.child = nil hides it
local place = ball:Translate(0.6, 0.3)

-- The score is a text node in a slot of its own; a new score is a new text.
local score = 0
local label = zo.Wrap()
local function show_score()
    label.child = zo.Text("SCORE " .. score, images.digits, "left", "top")
end
show_score()

local scene = zo.Layer(label:Scale(2):Translate(zo.left + 0.1, zo.top - 0.1), place, background)
zo.root.child = scene

-- A handler gets the event with x, y in the coordinates where its node is
-- placed, so the hit area is the ball's own box around (0, 0). It sits on
-- the image, not on the slot: while the image is out of the scene, its
-- handler is not tested.
images.ball:MouseDown(function(event)
    score = score + 1
    show_score()
    log("hit " .. score)
    return true            -- handled: nobody else sees this click
end, -0.1, -0.1, 0.1, 0.1)

-- Misses go to the background, a sibling behind the ball. (A handler on
-- `scene` itself would catch every click before the ball is even tested.)
background:MouseDown(function(event)
    log(string.format("miss at %.2f %.2f", event.x, event.y))
end)

-- Key events have no position. This handler only takes key presses, so the
-- layer does not capture the clicks meant for the nodes inside it.
scene:KeyDown(function(event)
    if event.key == "space" then
        ball.child = ball.child == nil and images.ball or nil
        log(ball.child and "ball shown" or "ball hidden")
    end
end)
