zo.config.short_name = "kelvanebench"
