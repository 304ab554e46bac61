// Shared by the fuzz harnesses: a Lua state with the engine's binding, and a
// scratch directory of the process's own for harnesses that read files.
#pragma once

#include <lua.hpp>

#include <string>

class ZOImageBuffer;

// A fresh Lua state with the standard libraries (not the script host).
lua_State* fuzz_lua_state();
// Whether the values at the absolute stack indices a and b are equal, tables compared by content
// (NaN equals NaN). The state must come from fuzz_lua_state.
bool fuzz_equal(lua_State* L, int a, int b);
// A directory that lives as long as the process; HOME points into it.
const std::string& fuzz_scratch_dir();
// Writes the bytes to path, replacing it; false on failure.
bool fuzz_write_file(const std::string& path, const unsigned char* data, size_t size);
// Aborts unless the image's crop box lies inside it; reads every pixel of
// the box once, so that the sanitizers see a buffer shorter than the box.
void fuzz_check_image(const ZOImageBuffer& image);
