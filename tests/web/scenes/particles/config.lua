-- A pixel scene of the web tests (tests/web/browser_test.mjs).
zo.config.short_name = "webpix_particles"
zo.config.design_width = 960
zo.config.design_height = 640
