# SPDX-License-Identifier: MIT
# A Windows program's identity: a VERSIONINFO resource with the project's version and the
# copyright of LICENSE, and an embedded manifest (packaging/windows/).
#
#   murvel_add_windows_identity(<target> "<file description>")
#
# The resources are in language 0x409 (US English); the icon keeps its own language.
if(WIN32)
  enable_language(RC)
endif()
function(murvel_add_windows_identity target description)
  set(MURVEL_EXE_NAME ${target})
  set(MURVEL_EXE_DESCRIPTION "${description}")
  set(v ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
  set(MURVEL_VERSION_COMMAS ${v})
  string(REPLACE "," "." MURVEL_VERSION_DOTS ${v})
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(MURVEL_MANIFEST_ARCH amd64)
  else()
    set(MURVEL_MANIFEST_ARCH x86)
  endif()
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  string(REGEX MATCH "Copyright \\(c\\) ([0-9, -]+)" _ "${license}")
  string(STRIP "${CMAKE_MATCH_1}" MURVEL_COPYRIGHT_YEARS)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_identity)
  set(manifest ${dir}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/murvel.manifest.in ${manifest} @ONLY)
  file(TO_NATIVE_PATH ${manifest} MURVEL_MANIFEST_RC_PATH)
  string(REPLACE "\\" "\\\\" MURVEL_MANIFEST_RC_PATH "${MURVEL_MANIFEST_RC_PATH}")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/murvel.rc.in ${dir}/${target}.rc @ONLY)
  set_property(SOURCE ${dir}/${target}.rc APPEND PROPERTY OBJECT_DEPENDS ${manifest})
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
endfunction()
