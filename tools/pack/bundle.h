// The parts of a bundle that are not the game: the shared libraries that go
// beside the executable, the desktop entry and the players' README.
#pragma once

#include <string>
#include <vector>

struct BundledLibrary {
  std::string name;  // the name the executable asks for (libfoo.so.1), the file's name in lib/
  std::string path;  // where the loader finds it on this machine
};

// The libraries `engine` loads (all of them, as the loader resolves them on
// this machine), less those every desktop has and the table in bundle.cpp
// keeps out, sorted by name. False with `*error` set when the loader cannot
// list them or cannot find one.
bool zoBundledLibraries(const std::string& engine, std::vector<BundledLibrary>* libraries, std::string* error);

// Whether a library of this name stays out of bundles (the system's own).
bool zoIsSystemLibrary(const std::string& name);

// Runs `argv` (the program looked up on PATH) and waits for it. True when it
// ran and exited with status 0; `*output` gets its standard output and error.
bool zoRunCommand(const std::vector<std::string>& argv, std::string* output);

// Whether `name` can name the bundle's folder and executable: letters,
// digits, '.', '_' and '-', not starting with '.' or '-', at most 64 bytes.
bool zoIsBundleName(const std::string& name);

// NAME.desktop: `title` shown in menus, `name` run from PATH, the icon named
// `name` when there is one.
std::string zoDesktopEntry(const std::string& name, const std::string& title, bool has_icon);

// README.txt for players: how to run the game, what it needs from the system
// (`glibc`: the C library version of the machine that packed it), how to add
// it to the menu.
std::string zoPlayersReadme(const std::string& name, const std::string& title, bool has_icon, const std::string& glibc);
