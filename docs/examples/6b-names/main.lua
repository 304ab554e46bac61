-- The player's name for the high-score table: typed text, Backspace, Enter.
zo.RestoreState()
zo.state.scores = zo.state.scores or {}
local score = 37                   -- the score of the game that just ended

local font = zo.DefaultFont(32)
local small = zo.DefaultFont(20)
local name = ""
local field = zo.Wrap()
local board = zo.Wrap()

-- zo.Text reads a backslash as an escape: a name may hold one.
local function plain(text)
    return (text:gsub("\\", "\\\\"))
end

local function show()
    field.child = zo.Text("Your name: " .. plain(name) .. "_", font, "left", "top")
    local lines = {}
    for i, entry in ipairs(zo.state.scores) do
        lines[i] = i .. ". " .. plain(entry.name) .. "  " .. entry.score
    end
    board.child = zo.Text(table.concat(lines, "\n"), font, "left", "top")
end
show()

local help = zo.Text("You scored " .. score .. "! Type your name, fix it with Backspace "
    .. "and press Enter to put it in the table.", small, "left", "top", 2.6)
zo.root.child = zo.Layer(
    board:Translate(-1.3, 0.2),
    field:Translate(-1.3, 0.5),
    help:Translate(-1.3, 0.9),
    zo.Rect(zo.left, zo.bottom, zo.right, zo.top):Tint(0.1, 0.15, 0.3))

-- Text events carry what was typed, in any keyboard layout: "é", "Ö", "€".
zo.root:Text(function(e)
    if #name < 40 then
        name = name .. e.text
        show()
    end
end)

-- Key events name keys: Backspace takes back the last character (a UTF-8
-- character may be several bytes), Enter files the name.
zo.root:KeyDown(function(e)
    if e.key == "backspace" then
        name = name:gsub("[%z\1-\127\194-\244][\128-\191]*$", "")
        show()
    elseif (e.key == "enter" or e.key == "kpenter") and name ~= "" and not e.is_repeat then
        table.insert(zo.state.scores, {name = name, score = score})
        table.sort(zo.state.scores, function(a, b) return a.score > b.score end)
        zo.state.scores[6] = nil   -- the best five
        zo.SaveState()
        log(name .. " scores " .. score)
        name = ""
        show()
    end
end)
