-- The fast path's view of a wrap node's forward cache: the name the node
-- last forwarded, the object down its wrap chain that has the field and the
-- field's record, valid while the generation it was filled in is current
-- (the engine bumps the generation whenever a chain or a type changes).
-- Runs after object/fast_fields.lua.
--
-- From C:
--   forward_offset   where a wrap node's forward cache sits in its object
--   child_offset     where a wrap node's child (pointer, may be null) sits
--   generation       address of the forward caches' generation (unsigned)
--   forward_layout   {member = offset} of ZOForwardCache as the C++ compiler
--                    lays it out, checked below against this declaration
--   destroyed_mark   the first word of a finalised scene node's memory (a
--                    light userdata; other finalised objects hold null)
-- Leaves C.forward (below).
local C = ...
local ffi = require("ffi")
local cast = ffi.cast

ffi.cdef(string.format([[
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
C.check_layout("zo_fast_forward", C.forward_layout)

local vpp = ffi.typeof("void**")
local wrapp = ffi.typeof("zo_fast_wrap*")
local charp = ffi.typeof("const char*")
local bytes = ffi.typeof("uint8_t*")
local child_offset = C.child_offset
local generation = cast("unsigned*", C.generation)
local destroyed_mark = cast("void*", C.destroyed_mark)

-- Whether the object at `p` (found through a forward cache, which may
-- outlive it) is still alive: its finaliser leaves null or the mark.
local function alive(p)
  local vptr = cast(vpp, p)[0]
  return vptr ~= nil and vptr ~= destroyed_mark
end

-- The forward cache of the wrap node at `p`.
local function cache(p)
  return cast(wrapp, p).forward
end

-- The direct child of the wrap node at `p` (a pointer, may be null).
local function child(p)
  return cast(vpp, cast(bytes, p) + child_offset)[0]
end

-- Whether the cache `c` holds the name `k` (a string) for a field of an
-- object that is still alive: c.info is then its record and c.owner the
-- object.
local function holds(c, k)
  return c.generation == generation[0] and c.key == cast(charp, k) and alive(c.owner)
end

C.forward = {alive = alive, cache = cache, child = child, holds = holds, generation = generation, charp = charp}
