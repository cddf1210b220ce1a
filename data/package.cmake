# The Debian package, built from the build directory with `cpack -G DEB`.
# It installs what `cmake --install` installs, under /usr.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarrow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Quarrow developers")
set(CPACK_PACKAGE_CONTACT "the Quarrow developers <quarrow@users.noreply.github.com>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://github.com/quarrow/quarrow)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "falling-block puzzle game")
# Lines of the package description, as Debian wants them: short.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Quarrow drops elements of four coloured cells into a board of ten"
  "columns and twenty rows. Move and turn each element while it falls;"
  "every row that fills up is removed and scores, and the game speeds up"
  "after each one. The best score is kept with the name of its player.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The binary is built with debugging information; the package does without.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps. The window asks for Times New Roman,
# which fontconfig maps to Liberation Serif of the same metrics; without it
# the labels would not fit their places.
# The beep opens libcanberra and GIO (libglib2.0-0) at its first sound, where
# dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, libcanberra0, libglib2.0-0")
# Wayland sessions, and event sounds through PulseAudio or PipeWire.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, libcanberra-pulse")

include(CPack)
