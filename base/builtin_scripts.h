// The built-in scripts, compiled from host/scripts/*.lua at build time.
#pragma once

#include <cstddef>

struct ZOBuiltinScript {
  const char* name;
  const char* text;
  size_t length;
};

// Null when no script of that name was compiled in.
const ZOBuiltinScript* zoFindBuiltinScript(const char* name);
