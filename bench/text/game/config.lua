-- The peer benchmark's window: 960 x 640 pixels, one world unit per pixel
-- with the origin at the bottom-left, no vertical sync, one simulation step
-- per frame.
zo.config.short_name = "kelvanetext"
zo.config.vsync = false
zo.config.fixed_update_time = 0
zo.config.world_left, zo.config.world_right = 0, 960
zo.config.world_bottom, zo.config.world_top = 0, 640
