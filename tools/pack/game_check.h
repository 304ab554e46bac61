// The checks a game passes before it is packed, on the Lua VM the engine is
// built with: every script compiles, and config.lua names the game.
#pragma once

#include <string>
#include <vector>

#include "tools/pack/game_files.h"

// What config.lua sets that packing uses.
struct GameConfig {
  std::string short_name;
  std::string title;         // zo.config.title when it is a string, else empty
  std::string start_script;  // zo.config.start_script, "main" unless set
  // zo.config.design_width and design_height, the engine's defaults unless set
  int design_width = 960, design_height = 640;
};

// How many ".lua" files `files` holds.
int zoCountScripts(const GameFiles& files);

// Compiles every ".lua" file of `files` without running it; each failure is
// added to `problems` as "name:line: message" with the file's path inside the
// game. Returns how many scripts were checked.
int zoCheckScripts(const GameFiles& files, std::vector<std::string>* problems);

// Runs the game's config.lua in a Lua state of its own, where `zo` holds an
// empty `config` table and answers every other name with a function that
// does nothing, and reads back what it set. False with `*problem` set when
// the script fails, runs too long or sets no short name.
bool zoReadGameConfig(const std::string& path, GameConfig* config, std::string* problem);
