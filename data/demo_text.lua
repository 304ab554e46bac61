-- Text in a TrueType font: the caption along the bottom and a panel of
-- lines in DejaVu Sans, the font that comes with the system (no file of
-- the demo's), at three sizes, with characters beyond ASCII and kerning
-- (A, V, W and Y tuck under each other). What the player types appears on
-- the panel's last line, wrapped to the panel's width.
local layer = ...

local small, body, large = zo.DefaultFont(15), zo.DefaultFont(20), zo.DefaultFont(26, "AVWYaTrueypxt .")
local caption = zo.Text("Click the button or press space", body, "left", "bottom")
layer:Insert(caption:Tint(0.95, 0.92, 0.8):Translate(zo.left + 0.08, zo.bottom + 0.05))

local heading = zo.Text("TrueType text. AVAWAY", large, "left", "top")
local lines = zo.Text("Déjà vu: a naïve café, 12 £, ¾ off, ½ price.\n" ..
    "Zwölf Boxkämpfer jagen Eva quer über den Sylter Deich.", small, "left", "top")
local gap, margin = 0.02, 0.03
local width = math.max(heading.width, lines.width) + 2 * margin
local height = heading.height + gap + lines.height + 2 * margin
local panel = zo.Layer(
    heading:Tint(1, 0.85, 0.4):Translate(margin, -margin),
    lines:Tint(0.9, 0.9, 0.95):Translate(margin, -margin - heading.height - gap),
    zo.Rect(0, -height, width, 0):Tint(0, 0, 0, 0.55))
local placed = panel:Translate(zo.left + 0.06, zo.top - 0.62)
layer:Insert(placed)

local typed, typed_line = "", zo.Wrap()
panel:Insert(typed_line:Tint(0.6, 1, 0.7):Translate(margin, -height - gap))
local function show_typed()
    -- Doubled backslashes: typed text draws as it was typed.
    local text = (typed == "" and "Type here" or typed:gsub("\\", "\\\\")) .. "_"
    typed_line.child = zo.Text(text, small, "left", "top", width - 2 * margin)
end
show_typed()
layer:Text(function(e)
    if #typed < 200 then typed = typed .. e.text end
    show_typed()
    return false
end)
layer:KeyDown(function(e)
    if e.key == "backspace" then
        typed = typed:gsub("[%z\1-\127\194-\244][\128-\191]*$", "")
        show_typed()
    end
    return false
end)
