-- The compiler switch of the fast path on LuaJIT. Runs last, after
-- object/fast_forms.lua.
--
-- From C:
--   paths  {mt, fast = {__index, __newindex}, c = {__index, __newindex}}
--          for every engine type (object/fast_metamethods.lua)
--   forms  {name, fast, original} for every `zo` function with a fast form
--          (object/fast_forms.lua)
local C = ...
local select = select
local paths, forms = C.paths, C.forms

-- With the compiler off, the interpreter runs the fast path's metamethods and
-- fast forms, and each FFI call it makes costs far more than the C function
-- it stands in for. So turning the whole compiler off (jit.off()) puts the
-- C metamethods and functions back in force, in the metatables and in `zo`,
-- methods included; jit.on() brings the fast path back. Only the whole
-- compiler's switch counts: jit.off(f) for one function leaves the paths.
-- A game that kept a method in a local before keeps the one it read; both
-- answer every call the same.
local function use(fast)
  for _, p in ipairs(paths) do
    local pair = fast and p.fast or p.c
    p.mt.__index, p.mt.__newindex = pair[1], pair[2]
  end
  for _, f in ipairs(forms) do
    local from, to = f.original, f.fast
    if not fast then from, to = to, from end
    if zo[f.name] == from then zo[f.name] = to end
    for _, p in ipairs(paths) do
      for k, v in pairs(p.mt) do
        if v == from then p.mt[k] = to end
      end
    end
  end
end

local jit_on, jit_off, jit_status, caller = jit.on, jit.off, jit.status, debug.getinfo
local in_force = true
-- `true` as the first argument names the function that called jit.on or
-- jit.off: the script's, not this wrapper.
local function switch(real, ...)
  local target = ...
  if target == true then
    real(caller(3, "f").func, select(2, ...))
  else
    real(...)
  end
  local on = jit_status() and true or false
  if on ~= in_force then
    in_force = on
    use(on)
  end
end
-- Not tail calls: the script's function stays two levels above `switch`.
jit.on = function(...) switch(jit_on, ...) end
jit.off = function(...) switch(jit_off, ...) end
