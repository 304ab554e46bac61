// Samples of the game's Lua stacks, taken every millisecond while someone
// wants them: the trace (while one is written) and the frame overlay's
// second page. Only the game's own functions count (chunks loaded from the
// game's files, "@main.lua"); the engine's built-in scripts and C functions
// between them are left out.
//
// On LuaJIT the VM's own sampling profiler calls back at its safe points; on
// PUC Lua a timer signal sets a count hook of one instruction, which takes
// the sample (PUC Lua samples the main thread: a coroutine's code is found
// when it has returned to the main thread's). Consecutive samples of one stack make one span of the trace's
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

// PUC Lua: the hook that takes the samples. The sampler sets it only where
// no hook is set (lua_sethook allows one) and removes only its own. A
// debugger whose hook is set keeps sampling working by calling this from
// its hook (for any event, LUA_MASKCOUNT with any count included in its
// mask) while zoLuaSamplerWantsCountHook(): a sample is taken once a timer
// interval. Once the debugger removes its hook, the sampler's comes back by
// itself.
void zoLuaSamplerCountHook(lua_State* L, lua_Debug* ar);
bool zoLuaSamplerWantsCountHook();
