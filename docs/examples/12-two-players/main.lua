-- Two players: start this game twice on one machine. The first copy hosts
-- on port 22122 of 127.0.0.1, the second joins it. Each player moves the
-- ball with the mouse and sees the other player as a green square.
local images = zo.LoadImages({"ball"}, "nearest", "nearest")
local background = zo.Rect(zo.left, zo.bottom, zo.right, zo.top):Tint(0.1, 0.15, 0.3)
local mine = images.ball:Translate(-0.6, 0)
local theirs = zo.Wrap()                    -- empty until the other player comes
local their_place = theirs:Translate(0.6, 0)
zo.root.child = zo.Layer(mine, their_place, background)

-- Hosting fails while the other copy holds the port: then this copy joins.
local PORT = 22122
local hosting, host = pcall(zo.NetHost, {address = "127.0.0.1", port = PORT, peers = 1})
if hosting then
    log("hosting on 127.0.0.1:" .. PORT)
else
    host = zo.NetHost()                     -- a client: it only connects
    host:Connect("127.0.0.1", PORT)
    log("joining 127.0.0.1:" .. PORT)
end
local other = nil                           -- the other player's peer, once here

background:MouseMove(function(event)
    mine.x, mine.y = event.x, event.y
    -- Positions go unreliable: a lost one is replaced by the next.
    if other then other:Send(string.format("%.2f %.2f", event.x, event.y), 0, "unreliable") end
end)

-- Once a frame: everything the network brought since the last one.
local seen_them_move = false
function zo.Advance(dt)
    zo.ExecuteActions(dt)
    for _, event in ipairs(host:Service()) do
        if event.type == "connect" then
            other = event.peer
            theirs.child = zo.Rect(-0.08, -0.08, 0.08, 0.08):Tint(0.4, 0.9, 0.4)
            log("the other player is here")
        elseif event.type == "receive" then
            local x, y = event.data:match("^(%S+) (%S+)$")
            x, y = tonumber(x), tonumber(y)
            if x and y then                 -- anything else is not from this game
                their_place.x, their_place.y = x, y
                if not seen_them_move then log("the other player moved to " .. event.data) end
                seen_them_move = true
            end
        elseif event.type == "disconnect" then
            other = nil
            theirs.child = nil
            log("the other player left")
        end
    end
end
