# SPDX-License-Identifier: MIT
# Cross-building for 32-bit Windows with Debian's MinGW-w64 (the -posix compilers, whose
# threads give std::thread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MURVEL_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
