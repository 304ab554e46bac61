// Every engine source file with registrations has an empty init function;
// calling each once keeps the linker from dropping the file, and with it the
// file's static registrations, from programs that never name its symbols.
#include "object/object.h"

void zoscene_node_init();

void init_core_modules() {
  static bool done = false;
  if (done) return;
  done = true;
  zoscene_node_init();
}
