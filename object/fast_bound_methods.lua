-- The fast path's bound methods: methods found down a wrap chain, bound to
-- the object that has them, by the wrap node they were read through, so
-- that reading the method again through the node is a table lookup instead
-- of a walk of the chain in C. Runs after object/fast_forward.lua.
--
-- From C:
--   bound_key   a light userdata, the key of a wrap node's environment table
--               under which the fast path keeps its bound method
-- Leaves C.bound_methods (below).
local C = ...
local ffi = require("ffi")
local cast, type, error = ffi.cast, type, error
local generation, charp = C.forward.generation, C.forward.charp

-- {c, fn, key, generation} by wrap node, where c is the C path's binding (a
-- C closure, which only a C call can run) and fn the same binding as a Lua
-- function. Each wrap node keeps its last one in its environment table
-- (under bound_key, beside the C path's), so that fn lives as long as the
-- node and as long as c is the binding (compiled code that calls fn stays
-- valid across collections); this table only finds it quickly. Weak keys
-- and values: a child that refers back to its wrap node must not keep the
-- node alive through this table.
local bound = setmetatable({}, {__mode = "kv"})
local getupvalue, getfenv_ = debug.getupvalue, debug.getfenv
local bound_key = C.bound_key

-- The method `k` bound for the wrap node `o` whose forward cache is `c`, or
-- nil. The node's own method cache is zeroed when an extra field is stored
-- on it, so both must still agree with the bound method.
local function bound_method(o, k, c)
  local b = bound[o]
  if b ~= nil and b.key == k and b.generation == generation[0] and c.method_generation == b.generation then
    return b.fn
  end
  return nil
end

-- The value of a call of the C __index that `pcall` returned, or its error
-- raised again at the position of the script whose indexing called the
-- __index that called this: the C function's own errors would name the
-- __index's line in the fast path's file.
local function c_result(ok, v)
  if ok then return v end
  error(v, 3)
end

-- `v`, what the C __index gave for `k` through the wrap node `o` whose
-- forward cache is `c`: a method the C path just bound (its cache says so)
-- comes back as the bound method's Lua function, kept for bound_method.
local function bind(o, k, c, v)
  local gen = generation[0]
  if type(v) ~= "function" or c.method_generation ~= gen or c.method_key ~= cast(charp, k) then return v end
  local env = getfenv_(o)
  local b = env[bound_key]
  if b == nil or b.c ~= v then
    local _, method = getupvalue(v, 1)
    local _, child = getupvalue(v, 2)
    b = {c = v, fn = function(_, ...) return method(child, ...) end}
    env[bound_key] = b
  end
  b.key, b.generation = k, gen
  bound[o] = b
  return b.fn
end

C.bound_methods = {bound_method = bound_method, c_result = c_result, bind = bind}
