-- The fast path's plain fields: the number and boolean fields of an engine
-- object, read and written through their record (ZOFieldInfo) on the
-- object's memory, calling their accessors through FFI function pointers or,
-- for a plain member, where it lives. The first of the fast path's files
-- (object/binding_fast.cpp runs them in order, each with the table `C`).
--
-- From C:
--   field_info_layout  {member = offset} of ZOFieldInfo as the C++ compiler
--                      lays it out, checked below against this declaration
--   set_int            C function pointer: (info, object, number) -> int
--                      setter, converting the number as the C path does
--   pending            address of the setter's pending-error flag (int)
-- Leaves C.fields (below) and C.check_layout for the files after it.
local C = ...
local ffi = require("ffi")
local cast, type = ffi.cast, type

ffi.cdef([[
typedef struct zo_fast_field_info {
  int kind;
  void* getter;
  void* setter;
  const void* value_type;
  int member_offset;
} zo_fast_field_info;
]])

-- A declaration here must lay its record out as the engine's compiler did:
-- a difference would make every field read here read the wrong bytes.
local function check_layout(struct, layout)
  for member, offset in pairs(layout) do
    if ffi.offsetof(struct, member) ~= offset then
      error(string.format("binding_fast: %s.%s is at %s here, at %d in the engine", struct, member,
                          tostring(ffi.offsetof(struct, member)), offset))
    end
  end
end
check_layout("zo_fast_field_info", C.field_info_layout)

local FLOAT, INT, BOOL = 0, 1, 2
local infop = ffi.typeof("const zo_fast_field_info*")
local get_float = ffi.typeof("float (*)(void*)")
local get_int = ffi.typeof("int (*)(void*)")
local get_bool = ffi.typeof("bool (*)(void*)")
local set_float = ffi.typeof("void (*)(void*, float)")
local set_bool = ffi.typeof("void (*)(void*, bool)")
local set_int = cast("void (*)(const void*, void*, double)", C.set_int)
local bytes = ffi.typeof("uint8_t*")
local floatp, intp, boolp = ffi.typeof("float*"), ffi.typeof("int32_t*"), ffi.typeof("bool*")
local pending = cast("int*", C.pending)

-- The number and boolean fields of the type whose metatable is `mt`, by
-- name, as the metatable holds them now: {lud (the record as the metatable
-- holds it), info}. Each access checks that the metatable still does.
local function fields_of(mt)
  local fields = {}
  for k, v in pairs(mt) do
    if type(k) == "string" and type(v) == "userdata" then
      local info = cast(infop, v)
      if info.kind == FLOAT or info.kind == INT or info.kind == BOOL then
        fields[k] = {lud = v, info = info}
      end
    end
  end
  return fields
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

C.fields = {fields_of = fields_of, read = read, write = write, DONE = DONE, REFUSED = REFUSED}
C.check_layout = check_layout
