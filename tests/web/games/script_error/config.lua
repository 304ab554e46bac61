zo.config.short_name = "kelvaneweberror"
