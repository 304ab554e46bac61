-- Runs once, at the first frame. zo.left .. zo.right and zo.bottom .. zo.top
-- are the world the window shows.
log(string.format("world %g %g %g %g", zo.left, zo.bottom, zo.right, zo.top))

-- One rectangle over the whole window, coloured by a tint node around it.
zo.root.child = zo.Rect(zo.left, zo.bottom, zo.right, zo.top):Tint(0.1, 0.15, 0.3)
