# Installation and the Debian package.
#
#   <prefix>/bin                          rctools-cli (and rctools when it is built)
#   <prefix>/share/rctools/data           the compiled default data set and language files
#   <prefix>/share/rctools/help           the user guide
#   <prefix>/share/applications           io.github.rctools.rctools.desktop   } with the
#   <prefix>/share/metainfo               io.github.rctools.rctools.metainfo.xml } desktop
#   <prefix>/share/icons/hicolor/scalable/apps  io.github.rctools.rctools.svg  } program
#   <prefix>/lib/udev/rules.d             70-rctools.rules
#   <prefix>/share/doc/rctools            copyright, changelog
#   <prefix>/share/man/man1               rctools-cli.1.gz (and rctools.1.gz)
#
# An installed program finds its factory files at <bindir>/../share/rctools
# and keeps the user's files in the XDG folders (src/app/app_paths.h).
#
#   cmake --install build --prefix /usr        (DESTDIR= for a staging root)
#   scripts/package                            build/rctools_<version>_amd64.deb

include(GNUInstallDirs)

set(RCT_APP_ID "io.github.rctools.rctools")
# The date of the release named by the project version (metainfo, changelog).
set(RCT_RELEASE_DATE "2026-12-15")
set(RCT_RELEASE_DATE_RFC2822 "Tue, 15 Dec 2026 12:00:00 +0000")
set(RCT_PACKAGE_MAINTAINER "The rctools developers <rctools@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package")

set(rct_share "${CMAKE_INSTALL_DATADIR}/rctools")
set(rct_packaging "${PROJECT_SOURCE_DIR}/packaging")
set(rct_generated "${PROJECT_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${rct_generated}")

# Executables.
install(TARGETS rctools-cli RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
if(TARGET rctools)
  install(TARGETS rctools RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()

# The factory data set: exactly what the build compiles (never the user files
# a run of the staged folder may have left beside it).
get_property(rct_data_outputs GLOBAL PROPERTY RCT_DATA_OUTPUTS)
if(rct_data_outputs)
  install(FILES ${rct_data_outputs} DESTINATION "${rct_share}/data")
endif()

# The user guide: staged into the application folder's help folder (the
# program asks for "Help\" and "help\images\"; names are matched without
# letter case) and installed beside the data.
file(GLOB_RECURSE rct_help_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/data/help/*")
add_custom_command(OUTPUT "${rct_generated}/help.stamp"
  COMMAND ${CMAKE_COMMAND} -E copy_directory "${PROJECT_SOURCE_DIR}/data/help" "${RCT_APP_DIR}/help"
  COMMAND ${CMAKE_COMMAND} -E touch "${rct_generated}/help.stamp"
  DEPENDS ${rct_help_sources}
  COMMENT "Staging the user guide into ${RCT_APP_DIR}/help")
add_custom_target(rct_stage_help ALL DEPENDS "${rct_generated}/help.stamp")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/data/help/" DESTINATION "${rct_share}/help")

# Access to the remote for the user at the computer.
install(FILES "${rct_packaging}/70-rctools.rules" DESTINATION "lib/udev/rules.d")

# Desktop integration, with the desktop program.
configure_file("${rct_packaging}/${RCT_APP_ID}.metainfo.xml.in"
               "${rct_generated}/${RCT_APP_ID}.metainfo.xml" @ONLY)
if(TARGET rctools)
  install(FILES "${rct_packaging}/${RCT_APP_ID}.desktop"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  install(FILES "${rct_generated}/${RCT_APP_ID}.metainfo.xml"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
  install(FILES "${rct_packaging}/${RCT_APP_ID}.svg"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
endif()

# Licence and changelog where Debian wants them.
configure_file("${rct_packaging}/changelog.Debian.in" "${rct_generated}/changelog.Debian" @ONLY)
find_program(RCT_GZIP gzip)
if(RCT_GZIP)
  execute_process(COMMAND "${RCT_GZIP}" -9 -n -c "${rct_generated}/changelog.Debian"
                  OUTPUT_FILE "${rct_generated}/changelog.Debian.gz")
  # The package is native (its version has no Debian revision): changelog.gz.
  install(FILES "${rct_generated}/changelog.Debian.gz" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/rctools"
          RENAME changelog.gz)
endif()
install(FILES "${rct_packaging}/copyright" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/rctools")

# Manual pages, compressed as Debian wants them.
set(rct_man_pages rctools-cli)
if(TARGET rctools)
  list(APPEND rct_man_pages rctools)
endif()
foreach(page ${rct_man_pages})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${rct_packaging}/${page}.1")
  if(RCT_GZIP)
    execute_process(COMMAND "${RCT_GZIP}" -9 -n -c "${rct_packaging}/${page}.1"
                    OUTPUT_FILE "${rct_generated}/${page}.1.gz")
    install(FILES "${rct_generated}/${page}.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  else()
    install(FILES "${rct_packaging}/${page}.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  endif()
endforeach()

# The Debian package.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "rctools")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The rctools developers")
set(CPACK_PACKAGE_CONTACT "${RCT_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "program and teach a USB learning universal IR remote")
set(CPACK_PACKAGE_DESCRIPTION
    "rctools fills the four device slots of a learning universal infrared remote\n"
    "that is connected by USB, from a catalogue of remote controls, from code\n"
    "numbers or from the user's own database, and writes them into the remote.\n"
    "It reads the remote back, learns keys from other remotes and identifies\n"
    "their protocols, keeps the user's own remotes and exchanges them as IR text\n"
    "files. rctools-cli offers the same from the command line.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/rctools/rctools")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# Files written with the owner root and the usual modes.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)

# The installed programs read the installed data and write only in the XDG
# folders (tests/packaging/install_layout.sh).
if(RCT_TESTS)
  add_test(NAME package_install_layout
           COMMAND bash "${PROJECT_SOURCE_DIR}/tests/packaging/install_layout.sh"
                   "${PROJECT_BINARY_DIR}" "${PROJECT_SOURCE_DIR}")
endif()
