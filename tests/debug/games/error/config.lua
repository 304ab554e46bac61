zo.config.short_name = "debugged"
zo.config.design_width = 320
zo.config.design_height = 240
