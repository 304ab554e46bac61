// The game's files, read-only, through one virtual file system: a folder,
// a zip archive (of any file name; the game at its root or inside its one
// top folder), or a zip archive appended to an executable. Every loader
// reads a game's files through the resource layer (base/resource.h), which
// asks here; writes never go into the game.
//
//   std::string error;
//   if (!zoMountGame("mygame.zip", &error)) fail(error);
//   zoSetResourcePrefix("mygame.zip");   // resource paths: mygame.zip/main.lua
#pragma once

#include <string>
#include <vector>

// Mounts the game at `path` in place of any game mounted before. False with a
// one-line message naming the game (and, for a damaged archive, what is
// wrong) when there is no readable folder or archive there, or an archive
// holds no config.lua at its root nor in its one top folder.
bool zoMountGame(const std::string& path, std::string* error);
void zoUnmountGame();
// Whether the mounted game is an archive (then nothing can write into it).
bool zoGameIsArchive();

// The name inside the game that the resource path `path` stands for, when
// `path` is the mounted game's path followed by "/" and a name the virtual
// file system takes (no "..", no empty or absolute parts); false otherwise.
bool zoGameEntry(const char* path, std::string* entry);

// Whether a name a script gives for a file of the game stays inside it:
// relative, with no ".." part and no zero byte.
bool zoIsNameInsideGame(const std::string& name);

// The names of the files and folders in the folder `folder` of the game
// ("" or "." for its top), sorted; false when there is no such folder.
bool zoListGameFiles(const std::string& folder, std::vector<std::string>* names);

// The running executable's path when a game archive is appended to it
// (a fused game), else "".
std::string zoFusedGamePath();
