zo.root.child = zo.Rect(-0.5, -0.5, 0.5, 0.5)
local function explode() error("the web test's own error") end
explode()
