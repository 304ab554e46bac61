-- Declarative tweening of several fields at once, and easing functions that
-- map progress t in [0, 1] to eased progress. The engine's own tweens pick
-- their easing by name; these functions are offered to games.

local options = {time = true, delay = true, easing = true, action = true}

-- zo.Tween(node, {x = 1, y = 2, time = 0.5, easing = "out", action = f})
-- tweens every field to its target; the action goes with the first only.
function zo.Tween(node, info)
    local time, delay, easing, action = info.time or 0, info.delay or 0, info.easing, info.action
    for field, target in pairs(info) do
        if not options[field] then
            zo.AddTween(node, field, target, time, delay, easing, action)
            action = nil
        end
    end
    return node
end

function zo.CancelTween(obj, field)
    error("NYI")
end

function zo.RemoveTweens(obj)
    error("NYI")
end

local pi, sin = math.pi, math.sin

function zo.LinearEase(t) return t end
function zo.EaseIn(t) return t * t * t end
function zo.EaseOut(t) local u = t - 1 return u * u * u + 1 end

function zo.EaseInOut(t)
    local u = 2 * t
    if u < 1 then return u * u * u / 2 end
    u = u - 2
    return (u * u * u + 2) / 2
end

local back = 1.70158
function zo.BackInEase(t) return t * t * ((back + 1) * t - back) end
function zo.BackOutEase(t) local u = t - 1 return u * u * ((back + 1) * u + back) + 1 end

function zo.ElasticEase(t)
    if t == 0 or t == 1 then return t end
    local p = 0.3
    local s = p / 4
    return 2 ^ (-10 * t) * sin((t - s) * 2 * pi / p) + 1
end

function zo.BounceEase(t)
    local s, p = 7.5625, 2.75
    if t < 1 / p then
        return s * t * t
    elseif t < 2 / p then
        local u = t - 1.5 / p
        return s * u * u + 0.75
    elseif t < 2.5 / p then
        local u = t - 2.25 / p
        return s * u * u + 0.9375
    end
    local u = t - 2.625 / p
    return s * u * u + 0.984375
end

function zo.AccelEase(t) return t * t end
function zo.DeccelEase(t) return 1 - (1 - t) * (1 - t) end

local zoom = 0.05
function zo.ZoomInEase(t) return (1 / (1 + zoom - t) - 1) * zoom end
function zo.ZoomOutEase(t) return 1 + zoom - zoom / (zoom + t) end

function zo.RevolveEase(t) return (sin(pi * (t - 0.5)) + 1) * 0.5 end

-- The cubic Bezier curve from (0, 0) to (1, 1) with control points (p1x,
-- p1y) and (p2x, p2y), as an easing: y at the curve point whose x is t.
function zo.CubicBezierEase(p1x, p1y, p2x, p2y)
    local cx = 3 * p1x
    local bx = 3 * (p2x - p1x) - cx
    local ax = 1 - cx - bx
    local cy = 3 * p1y
    local by = 3 * (p2y - p1y) - cy
    local ay = 1 - cy - by
    local function x_at(u) return ((ax * u + bx) * u + cx) * u end
    local function y_at(u) return ((ay * u + by) * u + cy) * u end
    local function dx_at(u) return (3 * ax * u + 2 * bx) * u + cx end
    local epsilon = 0.001
    local function solve(t)
        local u = t
        for i = 1, 8 do
            local err = x_at(u) - t
            if math.abs(err) < epsilon then return u end
            local d = dx_at(u)
            if math.abs(d) < 1e-6 then break end
            u = u - err / d
        end
        local lo, hi = 0, 1
        u = t
        if u < lo then return lo end
        if u > hi then return hi end
        while lo < hi do
            local x = x_at(u)
            if math.abs(x - t) < epsilon then return u end
            if t > x then lo = u else hi = u end
            u = (hi - lo) / 2 + lo
        end
        return u
    end
    return function(t) return y_at(solve(t)) end
end

ease_func_table = {
    bounce = zo.BounceEase,
    elastic = zo.ElasticEase,
    backin = zo.BackInEase,
    backout = zo.BackOutEase,
    ["in"] = zo.EaseIn,
    out = zo.EaseOut,
    linear = zo.LinearEase,
    accel = zo.AccelEase,
    decel = zo.DeccelEase,
    zoomin = zo.ZoomInEase,
    zoomout = zo.ZoomOutEase,
    revolve = zo.RevolveEase,
}
