-- The scene root and the default hooks. A game shows its scene by
-- assigning its top node to zo.root.child, or replaces the hooks.

zo.root = zo.Wrap(nil)
zo.root:Activate()

function zo.Render()
    zo.root:Draw()
end

function zo.Advance(dt)
    zo.ExecuteActions(dt)
end

function zo.HandleEvent(event)
    zo.root:PropagateEvent(event)
end
