# Turns every host/scripts/*.lua into a byte array in one generated source
# file. Invoked with -DOUT=<file> -DDIR=<scripts dir> [-DEXTRA_DIR=<a folder
# of more .lua files>].
file(GLOB scripts ${DIR}/*.lua)
if(EXTRA_DIR)
  file(GLOB extra ${EXTRA_DIR}/*.lua)
  list(APPEND scripts ${extra})
endif()
list(SORT scripts)
set(body "// Generated from host/scripts/*.lua; do not edit.\n#include \"base/builtin_scripts.h\"\n#include <cstring>\n\n")
set(table "")
foreach(script ${scripts})
  get_filename_component(name ${script} NAME_WE)
  file(READ ${script} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "static const char script_${name}[] = {${bytes}0};\n")
  string(APPEND table "  {\"${name}\", script_${name}, sizeof(script_${name}) - 1},\n")
endforeach()
string(APPEND body "\nstatic const ZOBuiltinScript scripts[] = {\n${table}  {nullptr, nullptr, 0}\n};\n\n")
string(APPEND body "const ZOBuiltinScript* zoFindBuiltinScript(const char* name) {\n")
string(APPEND body "  for (const ZOBuiltinScript* s = scripts; s->name; ++s)\n    if (std::strcmp(s->name, name) == 0) return s;\n  return nullptr;\n}\n")
file(WRITE ${OUT}.tmp "${body}")
# Rewrite only on change so dependants are not rebuilt needlessly.
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUT}.tmp ${OUT})
