-- The characters of font.png, in order (tools/make_demo_art.sh draws them).
return "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.,!?-:+=()/"
