// A game archive unpacked into a folder, for the modes that need the game's
// files one by one (web): read through PhysFS, as the engine reads it.
#pragma once

#include <string>

// Writes the game in the zip archive `archive` (at its root or inside its
// one top folder, as the engine finds it) into the existing, empty folder
// `dir`. False with `*error` set when the archive cannot be read or holds
// no config.lua there.
bool zoUnpackGameArchive(const std::string& archive, const std::string& dir, std::string* error);
