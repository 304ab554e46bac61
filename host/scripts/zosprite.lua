-- Frame-by-frame sprites: wrap nodes whose child is the current frame.
-- Nothing advances them on its own; a game calls zo.AdvanceGlobalSprites.

local function new_set()
    return setmetatable({}, {__mode = "v"})
end

local global_sprites = new_set()

function zo.SpriteSet()
    return new_set()
end

local function reset(sprite)
    sprite.child = sprite.frames[1]
    sprite.t_accum = 0
    sprite.curr_frame = 1
end

function zo.Sprite(frames, fps, set)
    local sprite = zo.Wrap(frames[1])
    sprite.frames = frames
    sprite.spf = 1 / fps
    sprite.t_accum = 0
    sprite.curr_frame = 1
    sprite.paused = false
    sprite.loop = true
    sprite.Reset = reset
    set = set or global_sprites
    set[#set + 1] = sprite
    return sprite
end

function zo.AdvanceSprites(set, step)
    for _, sprite in pairs(set) do
        if not sprite.paused then
            local t = sprite.t_accum + step
            local n = #sprite.frames
            local frame = sprite.curr_frame
            while t >= sprite.spf do
                t = t - sprite.spf
                frame = frame + 1
                if frame > n then
                    local loop = sprite.loop
                    if type(loop) == "number" then
                        frame = loop
                    elseif loop then
                        frame = 1
                    else
                        frame = n
                    end
                end
            end
            sprite.t_accum = t
            if frame ~= sprite.curr_frame then
                sprite.curr_frame = frame
                sprite.child = sprite.frames[frame]
            end
        end
    end
end

function zo.AdvanceGlobalSprites(dt)
    zo.AdvanceSprites(global_sprites, dt or zo.secs_per_frame)
end

function zo.ClearGlobalSprites()
    global_sprites = new_set()
end
