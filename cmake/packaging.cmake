# Where `make install` and the Debian package put the game.
#
# Two sets of rules, because the two layouts differ: `make install` follows
# the usual prefix layout (bin/, share/man/), while a Debian package puts a
# game in /usr/games with its manual page gzipped and a copyright file in its
# doc folder. The package's rules are a component of their own that a plain
# install leaves out; CPack installs only that component.
include(GNUInstallDirs)

# Installing needs the game only, not the tests and benchmarks: `make install`
# and `make package` build the game first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(KRAWLS_DOC_DIR ${PROJECT_SOURCE_DIR}/doc)
# The manual page with the version of project() on its title line.
set(KRAWLS_MANUAL_PAGE ${CMAKE_BINARY_DIR}/krawls.6)
configure_file(${KRAWLS_DOC_DIR}/krawls.6.in ${KRAWLS_MANUAL_PAGE} @ONLY)
set(KRAWLS_ICON_DIR share/icons/hicolor/64x64/apps)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# --- make install ----------------------------------------------------------
install(TARGETS krawls RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT local)
install(FILES ${KRAWLS_MANUAL_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT local)
install(FILES ${KRAWLS_DOC_DIR}/krawls.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT local)
install(FILES ${KRAWLS_DOC_DIR}/krawls.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps
        COMPONENT local)

# --- the Debian package ----------------------------------------------------
set(KRAWLS_MAINTAINER "KRAWLS developers <krawls@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
# The changelog's date stays fixed, so that two builds of one version give
# the same package.
set(KRAWLS_RELEASE_DATE "Mon, 21 Dec 2026 00:00:00 +0000")

set(KRAWLS_DEB_DIR ${CMAKE_CURRENT_BINARY_DIR}/debian-files)
file(MAKE_DIRECTORY ${KRAWLS_DEB_DIR})
file(READ ${PROJECT_SOURCE_DIR}/LICENSE KRAWLS_LICENSE_TEXT)
# The licence text as a DEP-5 paragraph: each line indented, empty lines as " .".
string(REGEX REPLACE "^MIT License\n\n[^\n]*\n\n" "" KRAWLS_LICENSE_BODY "${KRAWLS_LICENSE_TEXT}")
string(STRIP "${KRAWLS_LICENSE_BODY}" KRAWLS_LICENSE_BODY)
string(REPLACE "\n\n" "\n.\n" KRAWLS_LICENSE_BODY "${KRAWLS_LICENSE_BODY}")
string(REPLACE "\n" "\n " KRAWLS_LICENSE_BODY "${KRAWLS_LICENSE_BODY}")
file(WRITE ${KRAWLS_DEB_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: krawls
Upstream-Contact: ${KRAWLS_MAINTAINER}

Files: *
Copyright: 2026 the KRAWLS developers
License: Expat

License: Expat
 ${KRAWLS_LICENSE_BODY}
")
file(WRITE ${KRAWLS_DEB_DIR}/changelog
"krawls (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}: the game in a terminal or a window of its own,
    with a manual page, a desktop entry and this package.

 -- ${KRAWLS_MAINTAINER}  ${KRAWLS_RELEASE_DATE}
")

# gzip -n keeps no name or time in the file; run at install time, so the
# compressed page is always that of the page installed.
install(CODE "
  foreach(name krawls.6 changelog)
    if(name STREQUAL \"krawls.6\")
      set(from \"${KRAWLS_MANUAL_PAGE}\")
    else()
      set(from \"${KRAWLS_DEB_DIR}/changelog\")
    endif()
    execute_process(COMMAND gzip -9nc \"\${from}\" OUTPUT_FILE \"${KRAWLS_DEB_DIR}/\${name}.gz\"
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR \"gzip could not compress \${from}\")
    endif()
  endforeach()"
  COMPONENT deb EXCLUDE_FROM_ALL)
install(TARGETS krawls RUNTIME DESTINATION games COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${KRAWLS_DEB_DIR}/krawls.6.gz DESTINATION share/man/man6 COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${KRAWLS_DEB_DIR}/copyright DESTINATION share/doc/krawls COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${KRAWLS_DEB_DIR}/changelog.gz DESTINATION share/doc/krawls COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${KRAWLS_DOC_DIR}/krawls.desktop DESTINATION share/applications COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${KRAWLS_DOC_DIR}/krawls.png DESTINATION ${KRAWLS_ICON_DIR} COMPONENT deb EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME krawls)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KRAWLS_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};deb;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KRAWLS_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The sound and the window open SDL2 when they are first used, and the game
# in a terminal plays without it (silently), so a server installs the game
# without a desktop's libraries. The version is that of the newest SDL
# function the game calls (SDL_GetTicks64). The window draws its characters
# from the console fonts console-setup-linux ships.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-2.0-0 (>= 2.0.18), console-setup-linux")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "board game of ore and krawls for one to four players
KRAWLS is a text-mode board game for one to four players who share one
keyboard. Four krawls stand on a field of ore; on a turn a player names a
krawl and a compass direction, and the krawl runs over the ore square by
square, scoring a point and sounding a note for every square it collects.
The game is over when no krawl has ore beside it; the highest score wins.
.
It plays in any terminal of 40 by 24 characters or more, or in a window of
its own that shows the look of a colour text display.")

include(CPack)
