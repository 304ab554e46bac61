-- The text both text benchmarks draw: lines of words picked by a Park-Miller
-- generator (the peer benchmarks' one), ASCII with some Latin-1 words, in
-- UTF-8, until it holds 10,000 characters other than spaces and newlines.
-- Plain Lua 5.1: `import("text")` in the engine, `require("text")` in LÖVE.
local words = {
    "the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "AVATAR", "Wave", "typeface", "kerning",
    "glyph", "atlas", "engine", "frame", "café", "naïve", "déjà", "vu", "Zwölf", "Boxkämpfer", "über",
    "señor", "façade", "Ærø", "12,50", "£", "¾", "Yes!", "(maybe)", "To", "Tea", "LÖVE", "«quoted»",
}
local state = 12345
local function rnd()
    state = (state * 16807) % 2147483647
    return state / 2147483647
end

local lines, line, glyphs = {}, {}, 0
local width = 0
while glyphs < 10000 do
    local word = words[math.floor(rnd() * #words) + 1]
    -- Characters of the word: bytes that do not continue a UTF-8 sequence.
    local n = #string.gsub(word, "[\128-\191]", "")
    if glyphs + n > 10000 then word, n = string.rep("x", 10000 - glyphs), 10000 - glyphs end
    if width + n + 1 > 110 then
        lines[#lines + 1] = table.concat(line, " ")
        line, width = {}, 0
    end
    line[#line + 1] = word
    width = width + n + 1
    glyphs = glyphs + n
end
lines[#lines + 1] = table.concat(line, " ")
return table.concat(lines, "\n")
