-- Weak references from engine objects to script objects live here, so that
-- holding one never keeps its target alive.
zo.wrefs = setmetatable({}, {__mode = "kv"})
