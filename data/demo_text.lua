-- Text in a TrueType font: the caption along the bottom and a panel of
-- lines in DejaVu Sans, the font that comes with the system (no file of
-- the demo's), at three sizes, with characters beyond ASCII and kerning.
local layer = ...

local small, body, large = zo.DefaultFont(16), zo.DefaultFont(20), zo.DefaultFont(30, "AVWaTrueype .")
local caption = zo.Text("Click the button or press space", body, "left", "bottom")
layer:Insert(caption:Tint(0.95, 0.92, 0.8):Translate(zo.left + 0.08, zo.bottom + 0.05))

local panel = zo.Layer(
    zo.Text("TrueType. AVAWAY", large, "left", "top"):Tint(1, 0.85, 0.4),
    zo.Text("Déjà vu: a naïve café, 12 £, ¾ off, ½ price.\nZwölf Boxkämpfer jagen Eva quer über den Sylter Deich.",
        small, "left", "top"):Translate(0, -0.12))
layer:Insert(panel:Translate(zo.left + 0.08, zo.top - 0.42))
