// Every engine source file with registrations has an empty init function;
// calling each once keeps the linker from dropping the file, and with it the
// file's static registrations, from programs that never name its symbols.
#include "host/library.h"

void zoscene_node_init();
void zolayer_init();
void zotransform_nodes_init();
void zostyle_nodes_init();
void zoevent_init();
void zohttp_init();
void zonet_init();
void zotextured_node_init();
void zoimage_init();
void zotext_node_init();
void zoworld_init();
void zobody_init();
void zofixture_init();
void zoqueries_init();
void zocontacts_init();
void zomesh_init();
void zowavefront_init();
void zolighting_init();
void zostate_nodes_init();
void zosample_init();
void zotrack_init();
void zorender_target_init();
void zovector_init();
void zorandom_init();
void zoparticle_system_init();

void init_core_modules() {
  static bool done = false;
  if (done) return;
  done = true;
  zoscene_node_init();
  zolayer_init();
  zotransform_nodes_init();
  zostyle_nodes_init();
  zoevent_init();
  zohttp_init();
  zonet_init();
  zotextured_node_init();
  zoimage_init();
  zotext_node_init();
  zoworld_init();
  zobody_init();
  zofixture_init();
  zoqueries_init();
  zocontacts_init();
  zomesh_init();
  zowavefront_init();
  zolighting_init();
  zostate_nodes_init();
  zosample_init();
  zotrack_init();
  zorender_target_init();
  zovector_init();
  zorandom_init();
  zoparticle_system_init();
}
