zo.config.short_name = "kelvanebench"
zo.config.vsync = false
