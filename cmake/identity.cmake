# SPDX-License-Identifier: MIT
# Who makes Murvel and where it is published: read by the manual pages, the Windows
# README, the AppStream metainfo, the copyright file and the .deb (cmake/packaging.cmake).
# The version is project(VERSION); the releases are CHANGELOG.md's.
# What a packager puts in for their own build.
set(MURVEL_MAINTAINER "Murvel developers <developers@murvel.invalid>"
    CACHE STRING "The .deb's Maintainer and the changelog's signature: a name and a mail address")
set(MURVEL_SOURCE_URL "https://murvel.invalid/source"
    CACHE STRING "Where the source is published: the man page, the Windows README, the metainfo and the copyright file name it")
set(MURVEL_SCREENSHOT_URL "${MURVEL_SOURCE_URL}/docs/window.png"
    CACHE STRING "Where the metainfo's screenshot (docs/window.png) is published")
# The AppStream component's id, in reverse-DNS form; the metainfo file is named after it.
set(MURVEL_APP_ID "invalid.murvel.murvel")

if(MURVEL_SOURCE_URL STREQUAL "")
  set(MURVEL_SOURCE_TEXT "")
else()
  set(MURVEL_SOURCE_TEXT "Its source code is at ${MURVEL_SOURCE_URL}.")
endif()
murvel_read_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md)
