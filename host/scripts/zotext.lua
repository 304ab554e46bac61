-- Text laid out with fonts. A font is a table of glyph images under their
-- one-character names, with optional `space`, `hmove`, `vmove` (in em
-- units), `kern` (pairs of characters to gaps in em widths), `fixed`, `em`
-- (anything with a width and height; else the glyph m, M or 0 is the em)
-- and `layout` (a function that lays the text out in place of this script).
-- A character is a UTF-8 sequence, or a single byte where none starts.

local function em_glyph(font)
    return font.em or font.m or font.M or font["0"]
end

local byte = string.byte

-- The length of the character at byte i of str (i <= #str): that of a valid
-- UTF-8 sequence, else 1. The second byte's range rules out overlong forms,
-- surrogates and code points past U+10FFFF (as image/utf8.cpp does).
local function char_length(str, i)
    local b = byte(str, i)
    if b < 0xC2 or b > 0xF4 then return 1 end
    local n, low, high = 2, 0x80, 0xBF
    if b >= 0xF0 then
        n = 4
        if b == 0xF0 then low = 0x90 elseif b == 0xF4 then high = 0x8F end
    elseif b >= 0xE0 then
        n = 3
        if b == 0xE0 then low = 0xA0 elseif b == 0xED then high = 0x9F end
    end
    local c = byte(str, i + 1)
    if not c or c < low or c > high then return 1 end
    for k = i + 2, i + n - 1 do
        c = byte(str, k)
        if not c or c < 0x80 or c > 0xBF then return 1 end
    end
    return n
end

-- zo.Text(str, font, halign, valign): halign "left" (default), "right" or
-- centred; valign "top", "bottom" or centred (default). The result carries
-- its bounding box: width, height, left, bottom, right, top.
function zo.Text(str, font, halign, valign)
    if font.layout then return font.layout(str, font, halign, valign) end
    halign = halign or "left"
    local em = em_glyph(font)
    local em_width, em_height = 0.1, 0.1
    if em then em_width, em_height = em.width, em.height end
    local space = em_width * (font.space or 0.3)
    local hmove = em_width * (font.hmove or 0.05)
    local vmove = em_height * (font.vmove or 1.2)
    local fixed = font.fixed and em_width or nil

    local x, y, dx, gap, scale = 0, -em_height / 2, 0, 0, 1
    local line = zo.Layer()
    local lines = {line}
    local i, n = 1, #str
    while i <= n do
        local len = char_length(str, i)
        local c = string.sub(str, i, i + len - 1)
        if c == "\n" then
            line.width = x - gap
            line = zo.Layer()
            lines[#lines + 1] = line
            y = y - vmove
            x = 0
        elseif c == "\\" then
            -- The next character is an escape, not drawn.
            i = i + 1
            local escape = string.sub(str, i, i)
            if i <= n then len = char_length(str, i) end
            if escape == "+" then
                scale = scale + 0.1
            elseif escape == "-" then
                scale = scale - 0.1
            end
        else
            local glyph = font[c] or font[string.upper(c)] or font[string.lower(c)]
            if glyph == nil then
                dx = space
                gap = space
            else
                local w = fixed or glyph.width
                local node = glyph
                if scale ~= 1 then node = zo.Scale(node, scale) end
                line:Insert(zo.Translate(node, x + w / 2, y))
                -- The pair is this character and the next, as one string.
                local pair = c
                if i + len <= n then pair = string.sub(str, i, i + len + char_length(str, i + len) - 1) end
                local kern = font.kern and font.kern[pair]
                gap = kern and kern * em_width or hmove
                dx = gap + w
            end
            x = x + scale * dx
        end
        i = i + len
    end
    line.width = x - gap

    local width = 0
    for _, l in ipairs(lines) do
        if l.width > width then width = l.width end
    end
    local height = #lines * vmove - (vmove - em_height)

    local text = zo.Layer()
    local left, right
    for _, l in ipairs(lines) do
        if halign == "left" then
            text:Insert(l)
        elseif halign == "right" then
            text:Insert(zo.Translate(l, -l.width, 0))
        else
            text:Insert(zo.Translate(l, -l.width / 2, 0))
        end
    end
    if halign == "left" then
        left, right = 0, width
    elseif halign == "right" then
        left, right = -width, 0
    else
        left, right = -width / 2, width / 2
    end

    local result, top, bottom
    if valign == "top" then
        result, top, bottom = text, 0, -height
    elseif valign == "bottom" then
        result, top, bottom = zo.Translate(text, 0, height), height, 0
    else
        result, top, bottom = zo.Translate(text, 0, height / 2), height / 2, -height / 2
    end
    result.width, result.height = width, height
    result.left, result.bottom, result.right, result.top = left, bottom, right, top
    return result
end
