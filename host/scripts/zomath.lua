-- Frame constants and trigonometry in degrees.
zo.frames_per_sec = 60
zo.secs_per_frame = 1 / zo.frames_per_sec
zo.radians_per_degree = math.pi / 180
zo.degrees_per_radian = 180 / math.pi

local msin, mcos, mtan = math.sin, math.cos, math.tan
local rad = zo.radians_per_degree

function sin(x) return msin(x * rad) end
function cos(x) return mcos(x * rad) end
function tan(x) return mtan(x * rad) end
