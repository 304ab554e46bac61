-- Images and text: ball.png and the bitmap font digits.png sit beside this
-- script. One call reads them all and packs them into a texture.
local images = zo.LoadImages({
    "ball",
    {font = "digits", glyphs = "0123456789BCEORST"},  -- the characters of digits.png, in order
}, "nearest", "nearest")   -- sharp pixels when scaled; the default is "linear"

-- An image is centred on its origin and as large in world units as its
-- file is in design pixels (64 pixels = 0.2 units here).
log(string.format("ball %g x %g", images.ball.width, images.ball.height))

local background = zo.Rect(zo.left, zo.bottom, zo.right, zo.top):Tint(0.1, 0.15, 0.3)
local ball = images.ball:Translate(0.6, 0.3)

-- zo.Text lays out a string with a font and returns a new node; "left" and
-- "top" put the text's top-left corner at the origin. Scale it up twice and
-- place it in the window's top-left corner.
local score = zo.Text("SCORE 0", images.digits, "left", "top")
local label = score:Scale(2):Translate(zo.left + 0.1, zo.top - 0.1)

-- A TrueType font needs no picture of its characters: zo.DefaultFont(size)
-- is one that comes with the system, zo.LoadFont("fonts/name.ttf", size)
-- reads one of the game's. Sizes are in design pixels; glyphs are white, so
-- tint the text. Text is UTF-8.
local font = zo.DefaultFont(28)
local title = zo.Text("Catch the ball! Ça va?", font, "right", "top")
log(string.format("title %.2f high", title.height))
local heading = title:Tint(1, 0.8, 0.3):Translate(zo.right - 0.1, zo.top - 0.1)

zo.root.child = zo.Layer(label, heading, ball, background)   -- the first is in front
