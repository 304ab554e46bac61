-- The binding's fast path on LuaJIT, run once per set-up by
-- object/binding_fast.cpp with the table `C` below. It gives every engine
-- type's metatable an __index and a __newindex written in Lua that LuaJIT's
-- compiler turns into machine code: number and boolean fields are read and
-- written by calling their accessors through FFI function pointers on the
-- object's memory (a userdata converted to a pointer is its payload, where
-- the object lives), fields found down a wrap chain through the node's
-- forward cache, and methods are metatable entries. Everything else (strings,
-- enums, object fields, extra fields, misses, every error) is handed to the
-- C metamethods, which stay as they were and answer exactly as before. They
-- are called in tail position, so that the position their errors name is the
-- script's, as when they are the metamethods themselves.
--
-- The parts below: the records' declarations and the plain field readers and
-- writers; methods bound through wrap nodes; `install`, which builds each
-- type's metamethods from those with the wrap node's forward cache and its
-- learned writes. The fast forms of `zo` functions follow in
-- object/fast_forms.lua.
--
-- C, from binding_fast.cpp:
--   metatables        list of {metatable, c_index, c_newindex (the C
--                     metamethods), wrap (whether the type is a wrap node)}
--   pending           address of the setter's pending-error flag (int)
--   raise_pending     C function raising the pending error on the caller's thread
--   generation        address of the forward caches' generation (unsigned)
--   forward_offset    where a wrap node's forward cache sits in its object
--   child_offset      where a wrap node's child (pointer, may be null) sits
--   set_int           C function pointer: (info, object, number) -> int setter,
--                     converting the number as the C path does
--   bound_key         a light userdata, the key of a wrap node's environment
--                     table under which the fast path keeps its bound method
--   any_light_userdata  a light userdata: when light userdata share an engine
--                     metatable they go to the C path, which refuses them
--   field_info_layout, forward_layout
--                     {member = offset} of ZOFieldInfo and ZOForwardCache as
--                     the C++ compiler lays them out, checked below against
--                     this file's declarations
--   destroyed_mark    the first word of a finalised scene node's memory (a
--                     light userdata; other finalised objects hold null)
-- and, for object/fast_forms.lua:
--   library_functions the lua_CFunction (a light userdata) that each `zo`
--                     closure runs, by closure
--   refused           address of the flag a fast form sets to leave a call
--                     to its lua_CFunction (int)
--   functions         list of the `zo` functions with a fast form:
--                     {name, function (the lua_CFunction, as a light
--                     userdata), family (the metatables of the receiver's
--                     type and of the types derived from it, its own first),
--                     numbers, bool, fast (the fast form)}
local C = ...
local ffi = require("ffi")
local cast, rawget, getmetatable, type = ffi.cast, rawget, getmetatable, type
local pcall, error = pcall, error

ffi.cdef(string.format([[
typedef struct zo_fast_field_info {
  int kind;
  void* getter;
  void* setter;
  const void* value_type;
  int member_offset;
} zo_fast_field_info;
typedef struct zo_fast_forward {
  const char* key;
  void* owner;
  const zo_fast_field_info* info;
  unsigned generation;
  unsigned method_generation;
  const char* method_key;
} zo_fast_forward;
typedef struct zo_fast_wrap {
  char before[%d];
  zo_fast_forward forward;
} zo_fast_wrap;
]], C.forward_offset))

-- The declarations above must lay the records out as the engine's compiler
-- did: a difference would make every field read here read the wrong bytes.
for struct, layout in pairs({zo_fast_field_info = C.field_info_layout, zo_fast_forward = C.forward_layout}) do
  for member, offset in pairs(layout) do
    if ffi.offsetof(struct, member) ~= offset then
      error(string.format("binding_fast: %s.%s is at %s here, at %d in the engine", struct, member,
                          tostring(ffi.offsetof(struct, member)), offset))
    end
  end
end

local FLOAT, INT, BOOL = 0, 1, 2
local vpp = ffi.typeof("void**")
local wrapp = ffi.typeof("zo_fast_wrap*")
local infop = ffi.typeof("const zo_fast_field_info*")
local charp = ffi.typeof("const char*")
local get_float = ffi.typeof("float (*)(void*)")
local get_int = ffi.typeof("int (*)(void*)")
local get_bool = ffi.typeof("bool (*)(void*)")
local set_float = ffi.typeof("void (*)(void*, float)")
local set_bool = ffi.typeof("void (*)(void*, bool)")
local set_int = cast("void (*)(const void*, void*, double)", C.set_int)
local bytes = ffi.typeof("uint8_t*")
local child_offset = C.child_offset
local floatp, intp, boolp = ffi.typeof("float*"), ffi.typeof("int32_t*"), ffi.typeof("bool*")
local pending = cast("int*", C.pending)
local generation = cast("unsigned*", C.generation)
local raise_pending = C.raise_pending
local any_light_userdata = C.any_light_userdata
local destroyed_mark = cast("void*", C.destroyed_mark)

-- Whether the object at `p` (found through a forward cache, which may
-- outlive it) is still alive: its finaliser leaves null or the mark.
local function alive(p)
  local vptr = cast(vpp, p)[0]
  return vptr ~= nil and vptr ~= destroyed_mark
end

-- Reads the number or boolean field `info` of the object at `p`; nil for
-- other kinds. A plain member is read where it lives, without its accessor.
local function read(info, p)
  local kind, offset = info.kind, info.member_offset
  if offset >= 0 then
    local at = cast(bytes, p) + offset
    if kind == FLOAT then return cast(floatp, at)[0] end
    if kind == BOOL then return cast(boolp, at)[0] end
    return cast(intp, at)[0]
  end
  if kind == FLOAT then return cast(get_float, info.getter)(p) end
  if kind == BOOL then return cast(get_bool, info.getter)(p) end
  if kind == INT then return cast(get_int, info.getter)(p) end
  return nil
end

-- What write did.
local C_PATH, DONE, REFUSED = 0, 1, 2

-- Writes `value` to the number or boolean field `info` of the object at `p`:
-- DONE; REFUSED when the setter reported an error, which the metamethod
-- raises (with a tail call, so that the error's position is the script's,
-- as from the C path); C_PATH when the C path must do it (another kind, a
-- value that needs converting or refusing, a read-only field).
local function write(info, infolud, p, value)
  local setter = info.setter
  if setter == nil then return C_PATH end
  local kind, offset = info.kind, info.member_offset
  if offset >= 0 then
    -- A plain member, written where it lives: its accessor would only store
    -- the value, and never refuses one.
    local at = cast(bytes, p) + offset
    if kind == FLOAT then
      if type(value) ~= "number" then return C_PATH end
      cast(floatp, at)[0] = value
      return DONE
    elseif kind == BOOL then
      cast(boolp, at)[0] = value ~= nil and value ~= false
      return DONE
    elseif type(value) == "number" and value > -2147483649 and value < 2147483648 then
      -- Within int's range the conversion truncates, as the C path's does;
      -- outside it the C path's wraps, which set_int does below.
      cast(intp, at)[0] = value
      return DONE
    end
  end
  if kind == FLOAT then
    if type(value) ~= "number" then return C_PATH end
    cast(set_float, setter)(p, value)
  elseif kind == BOOL then
    cast(set_bool, setter)(p, value ~= nil and value ~= false)
  elseif kind == INT then
    if type(value) ~= "number" then return C_PATH end
    set_int(infolud, p, value)
  else
    return C_PATH
  end
  if pending[0] ~= 0 then return REFUSED end
  return DONE
end

-- Methods found down a wrap chain, bound to the object that has them, by
-- the wrap node they were read through: {c, fn, key, generation}, where c is
-- the C path's binding (a C closure, which only a C call can run) and fn the
-- same binding as a Lua function. Each wrap node keeps its last one in its
-- environment table (under bound_key, beside the C path's), so that fn lives
-- as long as the node and as long as c is the binding (compiled code that
-- calls fn stays valid across collections); this table only finds it
-- quickly. Weak keys and values: a child that refers back to its wrap node
-- must not keep the node alive through this table.
local bound = setmetatable({}, {__mode = "kv"})
local getupvalue, getfenv_ = debug.getupvalue, debug.getfenv
local bound_key = C.bound_key

-- The value of a call of the C __index that `pcall` returned, or its error
-- raised again at the position of the script whose indexing called the
-- __index that called this: the C function's own errors would name the
-- __index's line in this file.
local function c_result(ok, v)
  if ok then return v end
  error(v, 3)
end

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

local function install(mt, c_index, c_newindex, wrap)
  -- The number and boolean fields of the type, by name, as the metatable
  -- holds them now; each access checks that the metatable still does.
  local fields = {}
  for k, v in pairs(mt) do
    if type(k) == "string" and type(v) == "userdata" then
      local info = cast(infop, v)
      if info.kind == FLOAT or info.kind == INT or info.kind == BOOL then
        fields[k] = {lud = v, info = info}
      end
    end
  end

  -- Names that nodes of this type (a wrap type) were seen to write to a
  -- number or boolean field of their direct child: {class, info}, where
  -- class is the child's virtual table.
  -- What makes this sound: one C++ class, one script type, one layout. Two
  -- children with the same virtual table are objects of the same class,
  -- which has one script type (ZO_TYPE names its definition after the class,
  -- so a second one for the class does not compile, and zoLuaNew checks that
  -- an object is made under its class's own type), so the name means the
  -- same field at the same place in both.
  local learned = {}
  -- The node last written through the C path for want of both (weakly).
  local recent = setmetatable({}, {__mode = "v"})

  -- Learns from the node at `q`, if its cache holds `k` for a field of its
  -- direct child; returns what it learned.
  local function learn(k, q)
    local c = cast(wrapp, q).forward
    local child = cast(vpp, cast(bytes, q) + child_offset)[0]
    if c.generation ~= generation[0] or c.key ~= cast(charp, k) or child == nil or c.owner ~= child
        or not alive(child) then
      return nil
    end
    local l = {class = cast(vpp, child)[0], info = c.info}
    learned[k] = l
    return l
  end

  -- The object at `o` if it is an engine object of this very type that has
  -- not been finalised, else nil.
  local function object(o)
    if type(o) == "userdata" and getmetatable(o) == mt and getmetatable(any_light_userdata) ~= mt then
      local p = cast(vpp, o)
      if p[0] ~= nil then return p end
    end
    return nil
  end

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
        local c = cast(wrapp, p).forward
        if c.generation == generation[0] and c.key == cast(charp, k) and alive(c.owner) then
          local value = read(c.info, c.owner)
          if value ~= nil then return value end
        end
        local b = bound[o]
        -- The node's own method cache is zeroed when an extra field is
        -- stored on it, so both must still agree with the bound method.
        if b ~= nil and b.key == k and b.generation == generation[0] and c.method_generation == b.generation then
          return b.fn
        end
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
        local c = cast(wrapp, p).forward
        local child = cast(vpp, cast(bytes, p) + child_offset)[0]
        if c.generation == generation[0] and c.key == cast(charp, k) and alive(c.owner) then
          if learned[k] == nil then learn(k, p) end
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
        -- A loop over new nodes meets none that it has written through
        -- yet: it learns from the node before, whose name the C path has
        -- just placed in its cache.
        local l = learned[k]
        if l == nil then
          local previous = recent[1]
          local q = previous ~= nil and object(previous)
          if q then l = learn(k, q) end
          recent[1] = o
        end
        if l ~= nil and child ~= nil and cast(vpp, child)[0] == l.class then
          local done = write(l.info, l.info, child, value)
          if done == DONE then return end
          if done == REFUSED then return raise_pending() end
        end
      end
    end
    return c_newindex(o, k, value)
  end
end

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

-- Both paths of every type, so that either can be put in force (see
-- object/fast_forms.lua, which runs next with the same `C`).
local paths = {}
for _, m in ipairs(C.metatables) do
  local mt, c_index, c_newindex = m.metatable, m.c_index, m.c_newindex
  own_code(install)(mt, c_index, c_newindex, m.wrap)
  paths[#paths + 1] = {mt = mt, fast = {mt.__index, mt.__newindex}, c = {c_index, c_newindex}}
end
C.paths, C.own_code = paths, own_code
