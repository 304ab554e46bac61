// physics_bench: steps the physics scene of bench/physics/game (1,000 circles
// falling into a box, the LÖVE peer benchmark's scene) in the engine's real
// script host and prints one RESULT line: milliseconds per step, and
// nanoseconds per body for reading x, y and angle from Lua (as fields, and
// with one body:Position() call). Needs no display. BENCH_N and BENCH_STEPS
// change the number of bodies and steps.
#include <cstdio>

#include "host/lua_host.h"
#include "host/resource.h"

int main() {
  zoSetResourcePrefix(KELVANE_BENCH_GAME);
  zoLuaSetup();
  lua_State* L = zoLuaState();
  if (luaL_dostring(L, "import('main')")) {
    fprintf(stderr, "%s\n", lua_tostring(L, -1));
    return 1;
  }
  zoLuaTeardown();
  return 0;
}
