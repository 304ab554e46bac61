-- A coroutine-driven animator over a tween set. The engine provides no
-- tween-set type, so zo.Animator and zo.AddTweens fail when called.

function zo.Animator(...)
    local tweens = zo.TweenSet()
    local animations = {}
    for i, f in ipairs({...}) do
        animations[i] = {co = coroutine.create(f), wait = 0}
    end
    return {tweens = tweens, animations = animations}
end

function zo.AddTweens(tweens, obj, fields)
    local time = fields.time or 1
    local easing = fields.easing or "linear"
    for field, value in pairs(fields) do
        if field ~= "time" and field ~= "easing" then
            zo.AddTween(tweens, obj, field, value, time, easing)
        end
    end
end

function zo.Wait(t)
    coroutine.yield(t)
end
