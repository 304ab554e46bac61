# The browser's engine, built by emscripten (tools/build-web.sh configures
# this with emcmake). The engine's targets keep their desktop names
# (PkgConfig::PNG ...): here they stand for the libraries build-web.sh
# built from Debian's sources into KELVANE_WEB_SYSROOT, and for emscripten's
# own GLFW, OpenAL and GL.
if(NOT KELVANE_LUA STREQUAL "puc")
  message(FATAL_ERROR "The web engine runs PUC Lua (LuaJIT has no WebAssembly target): configure with -DKELVANE_LUA=puc")
endif()
set(KELVANE_WEB_SYSROOT "" CACHE PATH "Where tools/build-web.sh installed the web engine's libraries")
if(NOT EXISTS "${KELVANE_WEB_SYSROOT}/lib/liblua5.1-c++.a")
  message(FATAL_ERROR "KELVANE_WEB_SYSROOT (${KELVANE_WEB_SYSROOT}) holds no libraries: build with tools/build-web.sh")
endif()

function(kelvane_web_library name includes)
  add_library(PkgConfig::${name} INTERFACE IMPORTED)
  set(libs "")
  foreach(lib ${ARGN})
    list(APPEND libs "${KELVANE_WEB_SYSROOT}/lib/${lib}")
  endforeach()
  set_target_properties(PkgConfig::${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${includes}"
                        INTERFACE_LINK_LIBRARIES "${libs}")
endfunction()
set(inc ${KELVANE_WEB_SYSROOT}/include)
kelvane_web_library(LUA "${inc}/lua5.1" liblua5.1-c++.a)
kelvane_web_library(PNG "${inc}" libpng16.a libz.a)
kelvane_web_library(BOX2D "${inc}" libbox2d.a)
kelvane_web_library(VORBISFILE "${inc}" libvorbisfile.a libvorbis.a)
kelvane_web_library(OGG "${inc}" libogg.a)
kelvane_web_library(FREETYPE "${inc}/freetype2" libfreetype.a)
# The game's files come from emscripten's packaged files, read through the
# folder side of the engine's file system (base/folder_files.cpp stands in
# for PhysFS); emscripten brings the rest.
add_library(PkgConfig::PHYSFS INTERFACE IMPORTED)
set_target_properties(PkgConfig::PHYSFS PROPERTIES INTERFACE_INCLUDE_DIRECTORIES
                      "${CMAKE_SOURCE_DIR}/base/folder_files")
foreach(name GLFW GLEW OPENAL CURL)
  add_library(PkgConfig::${name} INTERFACE IMPORTED)
endforeach()
set_target_properties(PkgConfig::GLFW PROPERTIES INTERFACE_LINK_OPTIONS "-sUSE_GLFW=3")
set_target_properties(PkgConfig::OPENAL PROPERTIES INTERFACE_LINK_LIBRARIES "-lopenal")
set_target_properties(PkgConfig::CURL PROPERTIES INTERFACE_LINK_OPTIONS "-sFETCH=1")

set(KELVANE_WEB_SOURCES
  base/folder_files.cpp
  web/http_fetch.cpp)

# Script errors unwind engine frames as C++ exceptions (PUC Lua is C++).
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# The engine as a page runs it: kelvane.js and kelvane.wasm.
function(kelvane_web_engine target)
  add_executable(${target} client/main.cpp)
  target_link_libraries(${target} PRIVATE kelvane_engine)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME kelvane SUFFIX .js)
  target_link_options(${target} PRIVATE
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
    -sFORCE_FILESYSTEM=1 -lidbfs.js
    -sMIN_WEBGL_VERSION=1 -sMAX_WEBGL_VERSION=1
    -sEXIT_RUNTIME=0 --pre-js ${CMAKE_SOURCE_DIR}/client/web_pre.js
    -sMINIFY_HTML=0)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/client/web_pre.js)
endfunction()
