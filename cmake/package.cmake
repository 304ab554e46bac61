# What `cmake --install` puts where, and the Debian package `cpack -G DEB`
# makes of it. Only the tools a game developer runs are installed, with their
# manual pages and the documentation; tests, benchmarks, fuzz harnesses and
# kelvane-apidoc (which writes the reference from a source tree) stay in the
# build folder.
include(GNUInstallDirs)

install(TARGETS kelvane kelvane-headless kelvane-push kelvane-pack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# One page for each installed tool.
install(FILES docs/man/kelvane.1 docs/man/kelvane-headless.1 docs/man/kelvane-push.1 docs/man/kelvane-pack.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The README's links into docs/ keep working from the installed copy.
set(KELVANE_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/kelvane)
install(FILES README.md DESTINATION ${KELVANE_DOC_DIR})
install(FILES docs/guide.md docs/api.md DESTINATION ${KELVANE_DOC_DIR}/docs)
install(DIRECTORY docs/examples docs/images DESTINATION ${KELVANE_DOC_DIR}/docs)

set(KELVANE_MAINTAINER "Kelvane developers <kelvane@localhost>"
    CACHE STRING "The Debian package's Maintainer field: a name and an e-mail address")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvane)
set(CPACK_PACKAGE_VENDOR "Kelvane developers")
set(CPACK_PACKAGE_CONTACT "${KELVANE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "game engine for 2D and 3D games written in Lua")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Kelvane runs games written in Lua 5.1 in an OpenGL window: a scene tree of\n"
  "images, text, meshes and particles, input events, actions and tweens, sound,\n"
  "2D physics, saved state, JSON and HTTP. kelvane runs a game, kelvane-headless\n"
  "runs it in a hidden window on a simulated clock for tests and replays,\n"
  "kelvane-push edits a running game live and kelvane-pack makes a game into\n"
  "an archive, one executable or a bundle for players. The package holds the\n"
  "guide, the script reference and example games.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the tools link come from dpkg-shlibdeps; zo.DefaultFont reads
# DejaVu Sans from the system, which no library dependency brings.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
# OpenGL drivers, and Xvfb for kelvane-headless on a machine without a screen.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xvfb")
include(CPack)
