-- The scene root and the default render and advance hooks. A game shows its scene by
-- assigning its top node to zo.root.child, or replaces the hooks.

zo.root = zo.Wrap(nil)
zo.root:Activate()

function zo.Render()
    zo.root:Draw()
end

function zo.Advance(dt)
    zo.ExecuteActions(dt)
end
