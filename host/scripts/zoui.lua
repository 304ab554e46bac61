-- Buttons and hit barriers. Both ask for filter nodes (node:DownFilter and
-- zo.HitFilter) that no engine type provides, so calling them fails.

local pressed_input = nil  -- input id of the button press in progress

function zo.Button(node, ...)
    local n = select("#", ...)
    local box, down, up
    if n == 3 then
        box, down, up = ...
    elseif n == 2 then
        box = node
        down, up = ...
    elseif n == 1 then
        box = node
        up = ...
    else
        error("wrong number of argument")
    end
    local filter = node:DownFilter(box.left, box.bottom, box.right, box.top)
    filter:OnPointerDown(function(input, x, y)
        if pressed_input ~= nil then return false end
        pressed_input = input
        if down then down(x, y) end
        return true
    end)
    filter:OnPointerUp(function(input, x, y)
        if input ~= pressed_input then return false end
        pressed_input = nil
        if up then up(x, y) end
        return true
    end)
    return filter
end

function zo.HitBarrier(child)
    return zo.HitFilter(child, 1, 1, -1, -1)
end

function zo.CancelButton(id)
    if pressed_input == id then pressed_input = nil end
end
