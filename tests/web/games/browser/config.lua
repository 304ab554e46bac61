zo.config.short_name = "kelvanewebtest"
zo.config.design_width = 960
zo.config.design_height = 640
