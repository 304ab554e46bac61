// Wavefront (.obj) models read into meshes: positions, texture coordinates,
// normals and triangular faces; every face corner becomes a vertex record of
// its own, drawn as a plain triangle list.
//
//   local models = zo.LoadModels({"cube", "ship"})   -- cube.obj, ship.obj
//   layer:Insert(models.cube)
#pragma once

#include <lua.hpp>

#include <cstddef>

class ZOMesh;
struct ZOVertData;

struct ZOWavefrontModel {
  ZOVertData* data = nullptr;  // new[]'d, `size` records; the caller owns it
  int size = 0;                // 3 x the number of faces
  bool has_normals = false;
  bool has_texture_coords = false;
  int warnings = 0;  // lines logged and skipped
};

// Parses `size` bytes of model text; a zero byte ends the text early, and
// the bytes need no terminator. `name` (a path) starts every log line. On
// success fills `out` and returns true; otherwise logs one line and returns
// false, leaving `out` empty. Never reads outside the bytes or the lists the
// text defines, and needs memory in proportion to the text.
bool zoParseWavefront(const char* text, size_t size, const char* name, ZOWavefrontModel* out);

// Makes `mesh` an empty placeholder, reads the file at `path` and, on
// success, turns the mesh into the model. False (with a log line) when the
// file cannot be read or parsed.
bool zoReadWavefrontMesh(const char* path, ZOMesh* mesh);

int zo_LoadModels(lua_State* L);
