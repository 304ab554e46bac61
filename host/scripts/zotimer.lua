-- Timers: functions run once after a number of seconds. Nothing advances
-- them on its own; a game calls zo.AdvanceGlobalTimers from its advance code.

local global_timers = {}

function zo.Timer(t, func, timers)
    local list = timers or global_timers
    list[#list + 1] = {action = func, t = t}
end

local function advance_timers(dt, timers)
    for k, timer in pairs(timers) do
        local t = timer.t - dt
        if t <= 0 then
            timer.action()
            timers[k] = nil
        else
            timer.t = t
        end
    end
end

zo.AdvanceTimers = advance_timers

function zo.AdvanceGlobalTimers(dt)
    advance_timers(dt, global_timers)
end

function zo.ClearGlobalTimers()
    global_timers = {}
end
