# SPDX-License-Identifier: MIT
# `cpack` from a build folder: on Windows a zip of the program with its licence and a README
# for Windows users; on Linux a .deb of the programs, their manual pages, the launcher, the
# icons, the AppStream metainfo, the copyright file and the changelog. The packages land in
# the build folder's packages/.
#
# A program is packaged by its own install() rules (DESTINATION ${MURVEL_INSTALL_BINDIR})
# and murvel_add_man_page(); nothing here names a program, so another one slots in.

set(MURVEL_SUMMARY "live physics demonstration of a gas pushing a heavy piston")
# The long description as a package manager shows it, in lines of at most 79 columns.
string(JOIN "\n" MURVEL_DESCRIPTION
  "Murvel shows 24 square particles trapped under a heavy piston in a vessel."
  "The particles bounce off the walls and off each other and push the piston"
  "up, the piston is pulled down, and every step the gas gains a little"
  "energy. A worker thread steps the physics as fast as the machine allows,"
  "in exact 80-bit x87 arithmetic, and one small window shows it live."
  ""
  "Four controls drive it: Reset puts everything back where it started, Go"
  "draws fresh random speeds and starts the run (Stop pauses it), Visible"
  "switches the live picture off to run faster, and a speed divisor sets how"
  "fast the gas starts.")

set(packaging_dir ${PROJECT_BINARY_DIR}/packaging)

# The works of others compiled into the programs: their licences, and the versions of
# them this build takes, read from their headers.
include(${PROJECT_SOURCE_DIR}/cmake/third_party_licenses.cmake)
file(STRINGS /usr/include/CLI/Version.hpp line REGEX "define CLI11_VERSION \"")
string(REGEX MATCH "\"([0-9.]+)\"" _ "${line}")
set(MURVEL_CLI11_VERSION ${CMAKE_MATCH_1})
set(MURVEL_XXHASH_VERSION "")
foreach(part MAJOR MINOR RELEASE)
  file(STRINGS /usr/include/xxhash.h line REGEX "define XXH_VERSION_${part} ")
  string(REGEX MATCH "[0-9]+" number "${line}")
  string(APPEND MURVEL_XXHASH_VERSION ".${number}")
endforeach()
string(SUBSTRING "${MURVEL_XXHASH_VERSION}" 1 -1 MURVEL_XXHASH_VERSION)

if(WIN32)
  # The zip: murvel.exe at the top, beside LICENSE.txt and README.txt, both with Windows
  # line ends so that any editor shows them as written.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "64")
    set(MURVEL_WINDOWS_ARCH "64-bit")
    set(MURVEL_WINDOWS_CPU_NOTE "64-bit Windows")
  else()
    set(MURVEL_WINDOWS_ARCH "32-bit")
    set(MURVEL_WINDOWS_CPU_NOTE "32-bit or 64-bit Windows on a processor with SSE2")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt.in
                 ${packaging_dir}/README.lf.txt @ONLY)
  # THIRD-PARTY.txt: the run-times MinGW-w64's GCC links in, and murvel-lab's CLI11 and
  # xxHash, with their licences.
  set(MURVEL_GCC_VERSION ${CMAKE_CXX_COMPILER_VERSION})
  set(MURVEL_MINGW_VERSION "")
  foreach(part MAJOR MINOR BUGFIX)
    file(STRINGS ${CMAKE_FIND_ROOT_PATH}/include/_mingw_mac.h line
         REGEX "define __MINGW64_VERSION_${part}[ \t]")
    string(REGEX MATCH "[0-9]+" number "${line}")
    string(APPEND MURVEL_MINGW_VERSION ".${number}")
  endforeach()
  string(SUBSTRING "${MURVEL_MINGW_VERSION}" 1 -1 MURVEL_MINGW_VERSION)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/THIRD-PARTY-windows.txt.in
                 ${packaging_dir}/THIRD-PARTY.lf.txt @ONLY)
  foreach(pair "README.lf.txt;README.txt" "${PROJECT_SOURCE_DIR}/LICENSE;LICENSE.txt"
          "THIRD-PARTY.lf.txt;THIRD-PARTY.txt")
    list(GET pair 0 from)
    list(GET pair 1 to)
    get_filename_component(from ${from} ABSOLUTE BASE_DIR ${packaging_dir})
    file(READ ${from} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${packaging_dir}/${to} "${text}")
    install(FILES ${packaging_dir}/${to} DESTINATION .)
  endforeach()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  include(GNUInstallDirs)
  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/murvel)

  # /usr/share/doc/murvel/copyright in Debian's machine-readable format: the licence text
  # from LICENSE, each line indented and an empty one written " .".
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  string(REGEX MATCH "Copyright \\(c\\) ([0-9, -]+)" _ "${license}")
  string(STRIP "${CMAKE_MATCH_1}" MURVEL_COPYRIGHT_YEARS)
  # The MIT licence's text after its copyright line.
  string(REGEX REPLACE "^.*Copyright \\(c\\)[^\n]*\n+" "" body "${license}")
  string(STRIP "${body}" body)
  string(REGEX REPLACE "\n\n+" "\n.\n" body "${body}")
  string(REPLACE "\n" "\n " body "${body}")
  set(MURVEL_LICENSE_PARAGRAPH " ${body}")
  # The others' licences in the same form.
  foreach(name BSD_3_CLAUSE_CLI11 BSD_2_CLAUSE_XXHASH GCC_EXCEPTION_3_1)
    string(STRIP "${MURVEL_LICENSE_${name}}" body)
    string(REGEX REPLACE "\n\n+" "\n.\n" body "${body}")
    string(REPLACE "\n" "\n " body "${body}")
    set(MURVEL_DEP5_${name} " ${body}")
  endforeach()
  if(MURVEL_SOURCE_URL STREQUAL "")
    set(MURVEL_COPYRIGHT_SOURCE "")
  else()
    set(MURVEL_COPYRIGHT_SOURCE "Source: ${MURVEL_SOURCE_URL}\n")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${packaging_dir}/copyright @ONLY)
  install(FILES ${packaging_dir}/copyright DESTINATION ${doc_dir})

  # changelog.gz: CHANGELOG.md in Debian's format, compressed without name or time stamp.
  murvel_write_debian_changelog(murvel "${MURVEL_MAINTAINER}" ${packaging_dir}/changelog)
  find_program(MURVEL_GZIP gzip REQUIRED)
  add_custom_command(
    OUTPUT ${packaging_dir}/changelog.gz
    COMMAND ${MURVEL_GZIP} -9nkf ${packaging_dir}/changelog
    DEPENDS ${packaging_dir}/changelog ${PROJECT_SOURCE_DIR}/CHANGELOG.md
    VERBATIM)
  add_custom_target(debian_changelog ALL DEPENDS ${packaging_dir}/changelog.gz)
  install(FILES ${packaging_dir}/changelog.gz DESTINATION ${doc_dir})

  # The AppStream metainfo, its releases from the changelog.
  murvel_appstream_releases(MURVEL_APPSTREAM_RELEASES)
  if(MURVEL_SOURCE_URL STREQUAL "")
    set(MURVEL_APPSTREAM_URL "")
  else()
    set(MURVEL_APPSTREAM_URL "  <url type=\"homepage\">${MURVEL_SOURCE_URL}</url>\n")
  endif()
  set(MURVEL_METAINFO ${packaging_dir}/${MURVEL_APP_ID}.metainfo.xml)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/metainfo.xml.in ${MURVEL_METAINFO} @ONLY)
  install(FILES ${MURVEL_METAINFO} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MURVEL_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The shared libraries the program links, as Debian names them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
  # murvel-lab draws its plots with gnuplot when it is there, and writes its tables without:
  # gnuplot-nox is enough for that (gnuplot itself pulls in Qt). On Wayland the window's
  # title bar is drawn through libdecor, which draws nothing without its plugin.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnuplot-nox | gnuplot, libdecor-0-plugin-1-cairo")
  if(NOT MURVEL_SOURCE_URL STREQUAL "")
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${MURVEL_SOURCE_URL}")
  endif()
  # Files and folders owned by root and of the usual modes, whoever builds the package.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

# The source release, `cmake --build <folder> --target dist`: murvel-VERSION.tar.gz in the
# build folder, the files git tracks in the commit checked out (HEAD, so nothing of a build,
# a log or an uncommitted change), under murvel-VERSION/, dated by that commit.
find_program(MURVEL_GIT git)
if(MURVEL_GIT AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  set(dist_name murvel-${PROJECT_VERSION})
  add_custom_target(dist
    COMMAND ${MURVEL_GIT} -C ${PROJECT_SOURCE_DIR} archive --format=tar.gz --prefix=${dist_name}/
            -o ${PROJECT_BINARY_DIR}/${dist_name}.tar.gz HEAD
    COMMENT "Writing ${dist_name}.tar.gz from the commit checked out"
    VERBATIM)
endif()

# cpack --config CPackSourceConfig.cmake: the source as a tarball too, but what git does
# not track (build folders, logs, editors' files) cannot all be told from here, so the dist
# target above is the release; this one leaves out at least the build folders, git's own
# and logs, and puts the files under murvel-VERSION/ (cpack_project.cmake.in).
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME murvel-${PROJECT_VERSION})
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/build-[^/]*/" "/[.]git" "[.]log$" "~$" "[.]swp$")

set(CPACK_PACKAGE_NAME murvel)
set(CPACK_PACKAGE_VENDOR "the Murvel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${MURVEL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${MURVEL_SUMMARY}")
set(CPACK_PACKAGE_DESCRIPTION "${MURVEL_DESCRIPTION}")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The programs without their symbols, as distributions ship them; in the .deb also without
# the compilers' notes (.comment, .note), as Debian's own packages are stripped.
set(CPACK_STRIP_FILES ON)
# Read by cpack when it starts: the tools the .deb cannot be made without, and the date
# every packed file carries.
list(GET MURVEL_RELEASES 0 newest_release)
murvel_epoch(${MURVEL_RELEASE_${newest_release}_DATE} MURVEL_SOURCE_DATE_EPOCH)
configure_file(${PROJECT_SOURCE_DIR}/cmake/cpack_project.cmake.in
               ${packaging_dir}/cpack_project.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${packaging_dir}/cpack_project.cmake)
if(NOT WIN32)
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/strip_programs.cmake)
  set(CPACK_MURVEL_STRIP ${CMAKE_STRIP})
endif()
include(CPack)
