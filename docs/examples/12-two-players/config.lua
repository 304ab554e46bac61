-- Runs before the window opens: name the game and describe its screen.
zo.config.short_name = "two_players"
zo.config.design_width = 960
zo.config.design_height = 640
zo.config.world_left, zo.config.world_right = -1.5, 1.5
zo.config.world_bottom, zo.config.world_top = -1, 1
