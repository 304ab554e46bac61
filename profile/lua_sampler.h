// Samples of the game's Lua stacks, taken every millisecond while someone
// wants them: the trace (while one is written) and the frame overlay's
// second page. Only the game's own functions count (chunks loaded from the
// game's files, "@main.lua"); the engine's built-in scripts and C functions
// between them are left out.
//
// On LuaJIT the VM's own sampling profiler calls back at its safe points; on
// PUC Lua a count hook looks at the clock every kZOSampleCheckInstructions
// instructions. Consecutive samples of one stack make one span of the trace's
// sample track, nested like the calls, so the viewer shows a flame chart.
#pragma once

#include <lua.hpp>

#include <string>
#include <vector>

// The host attaches the sampler to the state it opened, and detaches it
// before the state is closed (samples never outlive their state).
void zoLuaSamplerAttach(lua_State* L);
void zoLuaSamplerDetach();
// Starts or stops sampling as the trace and the overlay want it now; the
// profiler calls it when a trace opens or closes.
void zoLuaSamplerUpdate();
// The overlay's second page shows (or no longer shows).
void zoLuaSamplerWantTop(bool wanted);
// The engine's call into the game returned: the sampled stack ends now.
void zoLuaSamplerIdle();

// One of the game's functions and the time samples found it in over the
// last whole second: anywhere on the stack (total) or running itself (self).
struct ZOSampledFunction {
  std::string name;  // "update (main.lua:12)"
  double total_ms;
  double self_ms;
};
// The `n` with the most total time, most first.
std::vector<ZOSampledFunction> zoLuaSamplerTop(int n);

// PUC Lua: the count hook that takes the samples. A debugger that installs
// its own hook (lua_sethook allows one) keeps sampling working by adding
// LUA_MASKCOUNT with kZOSampleCheckInstructions to its mask while
// zoLuaSamplerWantsCountHook() and calling this for LUA_HOOKCOUNT events,
// and by calling zoLuaSamplerRestoreHook() once it has removed its hook.
// The sampler never replaces a hook that is not its own.
constexpr int kZOSampleCheckInstructions = 10000;
void zoLuaSamplerCountHook(lua_State* L, lua_Debug* ar);
bool zoLuaSamplerWantsCountHook();
void zoLuaSamplerRestoreHook();
