-- The fast path's learned writes: a wrap node whose forward cache does not
-- hold a name yet (one met for the first time in a loop over new nodes)
-- still writes a number or boolean field of its direct child when a node of
-- its type was seen to write that name to a child of the same class. Runs
-- after object/fast_forward.lua.
--
-- What makes this sound: one C++ class, one script type, one layout. Two
-- children with the same virtual table are objects of the same class,
-- which has one script type (ZO_TYPE names its definition after the class,
-- so a second one for the class does not compile, and zoLuaNew checks that
-- an object is made under its class's own type), so the name means the
-- same field at the same place in both.
--
-- Leaves C.learned_writes (below).
local C = ...
local ffi = require("ffi")
local cast = ffi.cast
local vpp = ffi.typeof("void**")
local forward = C.forward
local alive, cache, child_of, generation, charp =
  forward.alive, forward.cache, forward.child, forward.generation, forward.charp

-- What nodes of one wrap type learned, as two functions:
--   note(k, p)             after the node at `p` wrote `k` through its
--                          cache: learns from it if that went to a field
--                          of its direct child
--   target(k, o, child)    the record of the field `k` of `child`, the
--                          direct child (may be null) of the node `o`, when
--                          learned for the child's class; else nil
-- `object(o)` is the metamethods' check: the node's pointer, or nil.
local function learned_writes(object)
  -- The names learned: {class, info}, where class is the child's virtual
  -- table.
  local learned = {}
  -- The node last written through the C path for want of both (weakly).
  local recent = setmetatable({}, {__mode = "v"})

  -- Learns from the node at `q`, if its cache holds `k` for a field of its
  -- direct child; returns what it learned.
  local function learn(k, q)
    local c = cache(q)
    local child = child_of(q)
    if c.generation ~= generation[0] or c.key ~= cast(charp, k) or child == nil or c.owner ~= child
        or not alive(child) then
      return nil
    end
    local l = {class = cast(vpp, child)[0], info = c.info}
    learned[k] = l
    return l
  end

  local function note(k, p)
    if learned[k] == nil then learn(k, p) end
  end

  -- A loop over new nodes meets none that it has written through yet: it
  -- learns from the node before, whose name the C path has just placed in
  -- its cache.
  local function target(k, o, child)
    local l = learned[k]
    if l == nil then
      local previous = recent[1]
      local q = previous ~= nil and object(previous)
      if q then l = learn(k, q) end
      recent[1] = o
    end
    if l ~= nil and child ~= nil and cast(vpp, child)[0] == l.class then return l.info end
    return nil
  end

  return note, target
end

C.learned_writes = learned_writes
