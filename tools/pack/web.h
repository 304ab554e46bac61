// kelvane-pack web: a game as a folder any static web server can serve.
//
//   index.html     the page: the canvas at the game's design size, letterboxed
//                  in the window, a loading bar, a message where WebGL is missing
//   kelvane.js     the web engine (tools/build-web.sh builds it)
//   kelvane.wasm
//   game.data      the game's files, one after another
//
// index.html lists each file's name and place in game.data; the page fetches
// game.data and writes the files into the engine's file system (under
// /game) before the engine starts, and the engine reads them there as a
// game folder.
#pragma once

#include <string>

#include "tools/pack/game_check.h"
#include "tools/pack/game_files.h"

// The page for `files` (in game.data in their order, each of its `size`),
// titled and sized as `config` says.
std::string zoWebPage(const GameFiles& files, const GameConfig& config);

// Everything a JSON string needs to hold `text` as it is (quotes, backslashes,
// control characters, and "</" so that it cannot close a script element).
std::string zoJsonString(const std::string& text);
