// The saved-state file (and every pickled data file): bytes on disk read
// back as a value or are set aside; nothing else happens to them.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "base/util.h"
#include "object/state.h"
#include "object/store.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  static lua_State* L = fuzz_lua_state();
  static const std::string path = [] {
    fuzz_scratch_dir();
    zo_app_short_name = "fuzz";
    return std::string(zoAppDataDir()) + "/zostate";
  }();
  if (!fuzz_write_file(path, data, size)) abort();
  lua_settop(L, 0);
  if (std::unique_ptr<ZOUnpickler> u = zoRetrievePickledDataFile("zostate")) {
    unpickle_value(L, u.get());
  } else if (zoFileExists(path.c_str())) {
    abort();  // refused, yet left in place
  }
  lua_settop(L, 0);
  return 0;
}
