-- The demo game's configuration: runs before the window opens.
zo.config.short_name = "kelvanedemo"
zo.config.design_width = 960
zo.config.design_height = 640
