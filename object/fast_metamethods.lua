-- The fast path's metamethods on LuaJIT: every engine type's metatable gets
-- an __index and a __newindex written in Lua that LuaJIT's compiler turns
-- into machine code, made of the mechanisms the files before this one hold:
-- plain fields (object/fast_fields.lua), the wrap node's forward cache
-- (object/fast_forward.lua), bound methods (object/fast_bound_methods.lua)
-- and learned writes (object/fast_learned_writes.lua). A userdata converted
-- to a pointer is its payload, where the object lives. Everything else
-- (strings, enums, object fields, extra fields, misses, every error) is
-- handed to the C metamethods, which stay as they were and answer exactly
-- as before. They are called in tail position, so that the position their
-- errors name is the script's, as when they are the metamethods themselves.
--
-- From C:
--   metatables          list of {metatable, c_index, c_newindex (the C
--                       metamethods), wrap (whether the type is a wrap node)}
--   raise_pending       C function raising the setter's pending error on the
--                       caller's thread
--   any_light_userdata  a light userdata: when light userdata share an engine
--                       metatable they go to the C path, which refuses them
-- Leaves C.paths (both paths of every type) and C.own_code for
-- object/fast_forms.lua and object/fast_path_switch.lua.
local C = ...
local ffi = require("ffi")
local cast, rawget, getmetatable, type = ffi.cast, rawget, getmetatable, type
local pcall = pcall

local vpp = ffi.typeof("void**")
local raise_pending = C.raise_pending
local any_light_userdata = C.any_light_userdata
local fields_of, read, write = C.fields.fields_of, C.fields.read, C.fields.write
local DONE, REFUSED = C.fields.DONE, C.fields.REFUSED
local cache, child_of, holds = C.forward.cache, C.forward.child, C.forward.holds
local bound_method, c_result, bind = C.bound_methods.bound_method, C.bound_methods.c_result, C.bound_methods.bind
local learned_writes = C.learned_writes

-- A copy of the function `f` (with the values of its upvalues) whose code
-- is its own. LuaJIT's compiler specialises compiled code to the function it
-- calls, and so to its upvalues, only while few functions share their code:
-- a loop over many objects of one type then checks once per object that the
-- type's metamethod is the one it was compiled for, instead of loading every
-- table the metamethod consults anew for each object.
local function own_code(f)
  local copy = loadstring(string.dump(f))
  for i = 1, math.huge do
    local name, value = debug.getupvalue(f, i)
    if name == nil then break end
    debug.setupvalue(copy, i, value)
  end
  return copy
end

local function install(mt, c_index, c_newindex, wrap)
  local fields = fields_of(mt)

  -- The object at `o` if it is an engine object of this very type that has
  -- not been finalised, else nil.
  local function object(o)
    if type(o) == "userdata" and getmetatable(o) == mt and getmetatable(any_light_userdata) ~= mt then
      local p = cast(vpp, o)
      if p[0] ~= nil then return p end
    end
    return nil
  end

  -- What nodes of this type (a wrap type) learned; a type's own code.
  local note_write, learned_target = own_code(learned_writes)(object)

  mt.__index = function(o, k)
    local v = rawget(mt, k)
    if v ~= nil then
      local f = fields[k]
      if f ~= nil and f.lud == v then
        local p = object(o)
        if p ~= nil then return read(f.info, p) end
        return c_index(o, k)
      end
      if type(v) ~= "userdata" then return v end
    elseif wrap and type(k) == "string" then
      local p = object(o)
      if p ~= nil then
        local c = cache(p)
        if holds(c, k) then
          local value = read(c.info, c.owner)
          if value ~= nil then return value end
        end
        local method = bound_method(o, k, c)
        if method ~= nil then return method end
        return bind(o, k, c, c_result(pcall(c_index, o, k)))
      end
    end
    return c_index(o, k)
  end

  mt.__newindex = function(o, k, value)
    local v = rawget(mt, k)
    if v ~= nil then
      local f = fields[k]
      if f ~= nil and f.lud == v then
        local p = object(o)
        if p ~= nil then
          local done = write(f.info, f.lud, p, value)
          if done == DONE then return end
          if done == REFUSED then return raise_pending() end
        end
      end
    elseif wrap and type(k) == "string" then
      local p = object(o)
      if p ~= nil then
        local c = cache(p)
        local child = child_of(p)
        if holds(c, k) then
          note_write(k, p)
          local done = write(c.info, c.info, c.owner, value)
          if done == DONE then return end
          if done == REFUSED then return raise_pending() end
        end
        -- A node whose cache does not hold the name (one not written
        -- through yet, say) writes to its child's field as the C path
        -- would, when a node of this type was seen to write the name to a
        -- child of the same class (the same virtual table): the C path
        -- writes to the first object down the chain whose type has the
        -- name, whatever the node's extra fields. The cache stays as it
        -- is; reads must still consult the extra fields first.
        local info = learned_target(k, o, child)
        if info ~= nil then
          local done = write(info, info, child, value)
          if done == DONE then return end
          if done == REFUSED then return raise_pending() end
        end
      end
    end
    return c_newindex(o, k, value)
  end
end

-- Both paths of every type, so that either can be put in force.
local paths = {}
for _, m in ipairs(C.metatables) do
  local mt, c_index, c_newindex = m.metatable, m.c_index, m.c_newindex
  own_code(install)(mt, c_index, c_newindex, m.wrap)
  paths[#paths + 1] = {mt = mt, fast = {mt.__index, mt.__newindex}, c = {c_index, c_newindex}}
end
C.paths, C.own_code = paths, own_code
