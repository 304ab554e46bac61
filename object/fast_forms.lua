-- The fast forms of `zo` functions on LuaJIT: the `zo` functions that have
-- one become Lua functions that call it through the FFI. Runs after
-- object/fast_metamethods.lua.
--
-- From C:
--   library_functions the lua_CFunction (a light userdata) that each `zo`
--                     closure runs, by closure
--   refused           address of the flag a fast form sets to leave a call
--                     to its lua_CFunction (int)
--   functions         list of the `zo` functions with a fast form:
--                     {name, function (the lua_CFunction, as a light
--                     userdata), family (the metatables of the receiver's
--                     type and of the types derived from it, its own first),
--                     numbers, bool, fast (the fast form)}
--   any_light_userdata, own_code  (see object/fast_metamethods.lua)
-- Leaves C.forms (below) for object/fast_path_switch.lua.
local C = ...
local ffi = require("ffi")
local cast, getmetatable, type, pcall, error = ffi.cast, getmetatable, type, pcall, error
local vpp = ffi.typeof("void**")
local any_light_userdata = C.any_light_userdata
local own_code = C.own_code

-- The `zo` functions with a fast form become Lua functions that call it
-- through the FFI for a live object of the receiver's type and the number
-- arguments it takes, and call the `zo` function they replace (the guarded
-- lua_CFunction) for everything else, which therefore answers every other
-- call exactly as before. The methods of engine types are these functions,
-- copied into the metatables after this has run.
local refused = cast("int*", C.refused)
local fast_form = ffi.typeof("double (*)(void*, int, double, double)")
local select = select
local tonumber, format, getinfo = tonumber, string.format, debug.getinfo

-- Lua's library takes the position of an error raised by a C function from
-- the function's caller, and the name in an argument error from how the
-- caller called it ("bad argument #2 to 'Int'" for rng:Int(a, b)). Called
-- from the Lua function below, the C function would see that function as
-- its caller: so it runs protected, where its errors carry no position and
-- the name '?', and they are raised again with the script's position
-- (`caller`: debug.getinfo(2, "Sl") in the Lua function) and the name the
-- script used (`callee`: debug.getinfo(1, "n") there), as when the script
-- calls the C function itself.
local function finish(callee, caller, ok, ...)
  if ok then return ... end
  local message = ...
  if type(message) ~= "string" then error(message, 0) end
  local arg, extra = message:match("^bad argument #(%d+) to '%?' %((.*)%)$")
  if arg then
    arg = tonumber(arg)
    local name = callee and callee.name or "?"
    if callee and callee.namewhat == "method" then
      arg = arg - 1
      if arg == 0 then
        message = format("calling '%s' on bad self (%s)", name, extra)
      else
        message = format("bad argument #%d to '%s' (%s)", arg, name, extra)
      end
    else
      message = format("bad argument #%d to '%s' (%s)", arg, name, extra)
    end
  end
  if caller and caller.currentline > 0 then
    message = format("%s:%d: %s", caller.short_src, caller.currentline, message)
  end
  error(message, 0)
end

local function fast_function(f)
  local original = zo[f.name]
  if (C.library_functions or {})[original] ~= f["function"] then
    error("binding_fast: zo." .. f.name .. " is not the function whose fast form was registered")
  end
  local own, members = f.family[1], {}
  for _, m in ipairs(f.family) do members[m] = true end
  local fast, numbers, bool = cast(fast_form, f.fast), f.numbers, f.bool
  -- The arguments stay as they came (their number too) for the C function.
  return function(...)
    local o = ...
    if type(o) == "userdata" then
      local m = getmetatable(o)
      if (m == own or members[m]) and getmetatable(any_light_userdata) ~= m then
        local p = cast(vpp, o)
        if p[0] ~= nil then
          local n, a, b = select("#", ...) - 1, 0, 0
          if numbers >= 1 and n >= 1 then
            a = select(2, ...)
            if type(a) ~= "number" then return finish(getinfo(1, "n"), getinfo(2, "Sl"), pcall(original, ...)) end
          end
          if numbers >= 2 and n >= 2 then
            b = select(3, ...)
            if type(b) ~= "number" then return finish(getinfo(1, "n"), getinfo(2, "Sl"), pcall(original, ...)) end
          end
          local r = fast(p, n, a, b)
          if refused[0] == 0 then
            if bool then return r ~= 0 end
            return r
          end
          refused[0] = 0
        end
      end
    end
    return finish(getinfo(1, "n"), getinfo(2, "Sl"), pcall(original, ...))
  end
end

local forms = {}  -- {name, fast, original}: the functions with a fast form
for _, f in ipairs(C.functions) do
  local original = zo[f.name]
  zo[f.name] = own_code(fast_function)(f)
  forms[#forms + 1] = {name = f.name, fast = zo[f.name], original = original}
end
C.forms = forms
