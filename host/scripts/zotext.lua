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

-- zo.Text(str, font, halign, valign, wrap): halign "left" (default),
-- "right" or centred; valign "top", "bottom" or centred (default); wrap, a
-- width past which lines break at their last space (a word wider than it
-- keeps a line of its own). A backslash escapes the character after it:
-- "\\+" and "\\-" make what follows a tenth larger or smaller, "\\\\" draws
-- one backslash, and any other escaped character is not drawn. The result
-- carries its bounding box: width, height, left, bottom, right, top.
function zo.Text(str, font, halign, valign, wrap)
    if font.layout then return font.layout(str, font, halign, valign, wrap) end
    halign = halign or "left"
    if wrap ~= nil and (type(wrap) ~= "number" or not (wrap > 0)) then
        error("The wrap width must be a positive number", 2)
    end
    local em = em_glyph(font)
    local em_width, em_height = 0.1, 0.1
    if em then em_width, em_height = em.width, em.height end
    local space = em_width * (font.space or 0.3)
    local hmove = em_width * (font.hmove or 0.05)
    local vmove = em_height * (font.vmove or 1.2)
    local fixed = font.fixed and em_width or nil

    local x, y, dx, gap, scale = 0, -em_height / 2, 0, 0, 1
    -- Each line's glyphs as {glyph, x, y, scale}, placed before any node is
    -- made, so that a wrap can move the last word down.
    local line = {}
    local lines, widths = {line}, {}
    -- Where the line may wrap: its width if it ended there, the x its next
    -- word starts at and that word's first glyph. Set after a space.
    local wrap_width, wrap_x, wrap_first
    local after_space = false
    local function next_line(width)
        widths[#lines] = width
        line = {}
        lines[#lines + 1] = line
        y = y - vmove
        wrap_width = nil
    end
    local i, n = 1, #str
    while i <= n do
        local len = char_length(str, i)
        local c = string.sub(str, i, i + len - 1)
        if c == "\\" then
            -- The next character is an escape; only a backslash is drawn.
            i = i + 1
            local escape = string.sub(str, i, i)
            if i <= n then len = char_length(str, i) end
            if escape == "+" then
                scale = scale + 0.1
            elseif escape == "-" then
                scale = scale - 0.1
            end
            if escape ~= "\\" then c = nil end
        end
        if c == nil then
            -- an escape that draws nothing
        elseif c == "\n" then
            next_line(x - gap)
            x = 0
            after_space = false
        else
            local is_space = c == " "
            if is_space and wrap and not after_space then wrap_width = x - gap end
            local glyph = font[c] or font[string.upper(c)] or font[string.lower(c)]
            if glyph == nil then
                dx = space
                gap = space
            else
                local w = fixed or glyph.width
                if wrap_width and not is_space and x + scale * w > wrap then
                    local shift = wrap_x
                    local moved = line
                    next_line(wrap_width)
                    for k = wrap_first, #moved do
                        local g = moved[k]
                        moved[k] = nil
                        g[2], g[3] = g[2] - shift, y
                        line[#line + 1] = g
                    end
                    x = x - shift
                end
                line[#line + 1] = {glyph, x + w / 2, y, scale}
                -- The pair is this character and the next, as one string.
                local pair = c
                if i + len <= n then pair = string.sub(str, i, i + len + char_length(str, i + len) - 1) end
                local kern = font.kern and font.kern[pair]
                gap = kern and kern * em_width or hmove
                dx = gap + w
            end
            x = x + scale * dx
            if is_space and wrap then wrap_x, wrap_first = x, #line + 1 end
            after_space = is_space
        end
        i = i + len
    end
    widths[#lines] = x - gap

    local width = 0
    for k, l in ipairs(lines) do
        local layer = zo.Layer()
        for _, g in ipairs(l) do
            local node = g[1]
            if g[4] ~= 1 then node = zo.Scale(node, g[4]) end
            layer:Insert(zo.Translate(node, g[2], g[3]))
        end
        layer.width = widths[k]
        lines[k] = layer
        if widths[k] > width then width = widths[k] end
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
