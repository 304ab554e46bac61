// Pickles: any bytes unpickle to some value, and that value pickles to bytes
// that unpickle to an equal value.
#include <cstdlib>

#include "fuzz_support.h"
#include "object/pickle.h"
#include "object/state.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  static lua_State* L = fuzz_lua_state();
  if (size > 1 << 20) return 0;
  lua_settop(L, 0);
  ZOUnpickler first(data, static_cast<int>(size));
  unpickle_value(L, &first);
  ZOPickler once;
  pickle_value(L, &once);
  ZOUnpickler second(once.data, once.size);
  unpickle_value(L, &second);
  if (second.overrun || second.pos != second.size) abort();  // the writer's pickle reads whole
  if (!fuzz_equal(L, 1, 2)) abort();
  lua_settop(L, 0);
  return 0;
}
