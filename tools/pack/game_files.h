// Which files of a game folder make up the game. Everything is packed except
// what the table in game_files.cpp leaves out: version control, editor
// leftovers, a top-level dist/ folder and earlier outputs of kelvane-pack.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GameFile {
  std::string name;  // the path inside the game, '/'-separated, as the archive names it
  std::string path;  // where to read it (through a symbolic link, the link's path)
  uint64_t size = 0;
};

struct GameFiles {
  std::vector<GameFile> files;  // sorted by name, byte by byte
  int left_out = 0;             // files and folders left out by the table or as earlier outputs
  // Files that stop the packing, each "name: what is wrong": a name that is
  // not portable UTF-8, a link that leads out of the game or to a folder, a
  // file that is not a regular file, a folder that cannot be read.
  std::vector<std::string> problems;
};

// Lists the game in `dir`. `output` is the file the run writes, left out when
// it lies inside the game (it may not exist yet).
GameFiles zoListGameFiles(const std::string& dir, const std::string& output);

// Whether the file at `path` begins or ends the way the tool's outputs do
// (an archive, a fused executable or a bundle).
bool zoIsPackOutput(const std::string& path);
