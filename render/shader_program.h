// The engine's shaders as text, for the tests that compile every program
// for both dialects. Drawing never needs this header: the GL layer picks
// and uses the programs itself (render/gl_internal.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ZOShaderSources {
  std::string vertex, fragment;  // without a #version line: GLSL 1.10, or GLSL ES 1.00 after "#version 100"
};

// The sources of the program that `key` selects (see current_key in
// shader_program.cpp for its bits).
ZOShaderSources zoShaderSources(uint32_t key);
// Keys covering every texture mode, fog, and lighting with none, some and
// all of the lights.
std::vector<uint32_t> zoShaderKeys();
