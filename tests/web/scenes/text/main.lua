-- Text in both kinds of font: the demo's bitmap font (an atlas of glyph
-- images) and TrueType text (FreeType's glyphs) at three sizes, with
-- kerning and characters beyond ASCII, tinted over a backdrop; the last
-- line shows what input.txt types.
local images = zo.LoadImages({{font = "font", glyphs = import("font_glyphs")}})
local bitmap = images.font
bitmap.space = 0.35
local small, body, large = zo.DefaultFont(15), zo.DefaultFont(22), zo.DefaultFont(34, "AVWYaTrueypxt .")

local layer = zo.Layer()
zo.root.child = layer
layer:InsertBack(zo.Rect(zo.left, zo.bottom, zo.right, zo.top):Tint(0.1, 0.12, 0.2))
layer:InsertBack(zo.Rect(-0.2, zo.bottom, 0.4, zo.top):Tint(0.35, 0.3, 0.25))
layer:Insert(zo.Text("Bitmap font 0123", bitmap, "left", "top"):Translate(zo.left + 0.05, zo.top - 0.05))
layer:Insert(zo.Text("Tinted, scaled!", bitmap, "centre", "center"):Scale(0.7):Tint(1, 0.6, 0.2)
    :Translate(0.6, 0.55))
layer:Insert(zo.Text("TrueType AVAWAY Type", large, "left", "top"):Tint(1, 0.85, 0.4)
    :Translate(zo.left + 0.05, 0.45))
layer:Insert(zo.Text("Déjà vu: a naïve café, 12 £, ¾ off.\nZwölf Boxkämpfer jagen Eva quer über den Deich.",
    body, "left", "top"):Translate(zo.left + 0.05, 0.2))
layer:Insert(zo.Text("small print, right aligned", small, "right", "bottom"):Tint(0.7, 0.9, 1)
    :Translate(zo.right - 0.05, zo.bottom + 0.05))

local typed, line = "", zo.Wrap()
layer:Insert(line:Tint(0.6, 1, 0.7):Translate(zo.left + 0.05, -0.4))
layer:Text(function(e)
    typed = typed .. e.text
    line.child = zo.Text(typed, body, "left", "top")
    return false
end)
