-- Table helpers, small utilities, the configuration defaults and the
-- default set-up hook that applies them.

function table.clone(t)
    local copy = {}
    for k, v in pairs(t) do
        copy[k] = v
    end
    return copy
end

function table.search(t, elem)
    for i = 1, #t do
        if t[i] == elem then
            return i
        end
    end
    return nil
end

function table.append(arr1, arr2)
    local n = #arr1
    for i, v in ipairs(arr2) do
        arr1[n + i] = v
    end
end

local function tostring_at(v, level)
    if type(v) == "string" then
        return '"' .. string.gsub(v, '"', '\\"') .. '"'
    elseif type(v) ~= "table" then
        return tostring(v)
    end
    local indent = string.rep("    ", level + 1)
    local parts = {"{\n"}
    for k, val in pairs(v) do
        local key = type(k) == "string" and k or "[" .. tostring(k) .. "]"
        parts[#parts + 1] = indent .. key .. " = " .. tostring_at(val, level + 1) .. ",\n"
    end
    parts[#parts + 1] = string.rep("    ", level) .. "}"
    return table.concat(parts)
end

function table.tostring(v)
    return tostring_at(v, 0)
end

function zo.ClearFuncs()
    zo.Advance = nil
    zo.Render = nil
    zo.PointerDown = nil
    zo.PointerUp = nil
    zo.PointerMove = nil
    zo.KeyUp = nil
    zo.KeyDown = nil
end

function zo.AddSpriteFiles(tab, name, n)
    for i = 1, n do
        tab[#tab + 1] = string.format("%s_%04d", name, i)
    end
    return tab
end

function zo.MatchFields(tab, pattern)
    local keys = {}
    for k in pairs(tab) do
        if type(k) == "string" and string.match(k, pattern) then
            keys[#keys + 1] = k
        end
    end
    table.sort(keys)
    local values = {}
    for i, k in ipairs(keys) do
        values[i] = tab[k]
    end
    return values
end

local storable = {string = true, number = true, boolean = true, ["nil"] = true}

function zo.Store(key, val)
    if storable[type(val)] then
        zo.state[key] = val
    else
        log("tried to store a value of type " .. type(val) .. " for key " .. tostring(key))
    end
end

function zo.Retrieve(key)
    if zo.state == nil then
        return nil
    end
    return zo.state[key]
end

function zo.LogGlobals()
    log("Globals:")
    for k in pairs(_G) do
        log(tostring(k))
    end
end

function zo.FixGlobals()
    setmetatable(_G, {
        __newindex = function(t, k, v)
            error("Attempt to create new global: " .. tostring(k), 2)
        end
    })
end

function zo.SceneNodeContainsPoint(node, x, y, buf)
    buf = buf or 0
    return x <= node.right + buf and x >= node.left - buf
        and y <= node.top + buf and y >= node.bottom - buf
end

zo.config = {
    design_width = 960,
    design_height = 640,
    start_script = "main",
    world_top = 1,
    world_bottom = -1,
    world_left = -1.5,
    world_right = 1.5,
    vsync = true,
    fixed_update_time = 1 / 60,
    show_mouse_cursor = true,
    fullscreen = false,
    letterbox = false,
    frame_overlay = false,
    title = "Kelvane",
    icon = false,
}

function zo._Setup()
    local config = zo.config
    config.world_width = config.world_right - config.world_left
    config.world_height = config.world_top - config.world_bottom
    if not config.short_name then
        error("zo.config.short_name not set.  Please set it in config.lua.")
    end
    zo.SetAppShortName(config.short_name)
    zo.SetDesignScreenSize(config.design_width, config.design_height)
    if config.design_width > config.design_height then
        config.orientation = "landscape"
    else
        config.orientation = "portrait"
    end
    zo.SetOrientation(config.orientation)
    zo.SetFullScreen(config.fullscreen)
    zo.SetLetterBox(config.letterbox)
    zo.SetShowMouseCursor(config.show_mouse_cursor)
    zo.SetViewPort(config.world_left, config.world_bottom, config.world_right, config.world_top)
    zo.SetStartScript(config.start_script)
    if config.letterbox ~= nil then
        zo.SetLetterBox(config.letterbox)
    end
    zo.SetRefreshParams(config.vsync, config.fixed_update_time)
    zo.ShowFrameOverlay(config.frame_overlay)
    zo.SetTitle(config.title)
    zo.SetIcon(config.icon or nil)
    -- A pointer set by the game before a reset is set again by the game.
    zo.SetCursor(nil)
end
