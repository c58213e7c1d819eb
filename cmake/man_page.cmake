# SPDX-License-Identifier: MIT
# Manual pages, written in scdoc (docs/man/<name>.<section>.scd) and turned into roff at
# build time, then compressed as Debian installs them (gzip -9n: no name, no time stamp, so
# the same source always gives the same bytes).
#
#   murvel_add_man_page(<file>.<section>.scd)
#
# Before scdoc reads the page, configure_file puts in @PROJECT_VERSION@ and the other
# variables it names, so the page carries the version of the build, and its date is the
# newest release's in CHANGELOG.md (SOURCE_DATE_EPOCH), not the day of the build. Installs
# share/man/man<section>/<name>.<section>.gz and adds it to the target `man_pages` (built
# with `all`); MURVEL_MAN_PAGES lists the built roff files (uncompressed), for the tests.
# Windows builds have no manual pages.
if(WIN32)
  function(murvel_add_man_page)
  endfunction()
  return()
endif()

find_program(MURVEL_SCDOC scdoc REQUIRED)
find_program(MURVEL_GZIP gzip REQUIRED)
if(NOT TARGET man_pages)
  add_custom_target(man_pages ALL)
endif()
set_property(GLOBAL PROPERTY MURVEL_MAN_PAGES "")

function(murvel_add_man_page source)
  get_filename_component(file ${source} NAME)
  if(NOT file MATCHES "^(.+)\\.([1-9])\\.scd$")
    message(FATAL_ERROR "murvel_add_man_page: ${source} is not named <name>.<section>.scd")
  endif()
  set(page ${CMAKE_MATCH_1}.${CMAKE_MATCH_2})
  set(section ${CMAKE_MATCH_2})
  get_filename_component(source ${source} ABSOLUTE)
  set(dir ${PROJECT_BINARY_DIR}/man)
  set(configured ${dir}/${page}.scd)
  set(roff ${dir}/${page})
  configure_file(${source} ${configured} @ONLY)
  list(GET MURVEL_RELEASES 0 newest)
  murvel_epoch(${MURVEL_RELEASE_${newest}_DATE} epoch)
  add_custom_command(
    OUTPUT ${roff} ${roff}.gz
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch} ${MURVEL_SCDOC} < ${configured}
            > ${roff}
    COMMAND ${MURVEL_GZIP} -9nc ${roff} > ${roff}.gz
    DEPENDS ${configured}
    COMMENT "Writing the manual page ${page}"
    VERBATIM)
  add_custom_target(man_${page} DEPENDS ${roff} ${roff}.gz)
  add_dependencies(man_pages man_${page})
  install(FILES ${roff}.gz DESTINATION share/man/man${section})
  set_property(GLOBAL APPEND PROPERTY MURVEL_MAN_PAGES ${roff})
endfunction()
