-- Runs before the window opens: name the game and describe its screen.
zo.config.short_name = "catch"      -- required: names the save directory
zo.config.design_width = 960        -- the window opens at 960 x 640
zo.config.design_height = 640
zo.config.world_left, zo.config.world_right = -1.5, 1.5   -- what the window shows,
zo.config.world_bottom, zo.config.world_top = -1, 1       -- in world units, y up
