# SPDX-License-Identifier: MIT
# What the program needs of its compiler and processor to be exact: the x87 80-bit
# extended format as `long double` (x86 only), GCC's or Clang's extensions for the bit
# tricks and the x87 control word, and on Windows the MinGW-w64 toolchain.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  message(FATAL_ERROR "Murvel needs GCC or Clang (MinGW-w64 on Windows); this is "
                      "${CMAKE_CXX_COMPILER_ID}. Its physics is exact only with the x87 "
                      "80-bit long double and these compilers' extensions.")
endif()
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" murvel_processor)
# A 64-bit host compiler told to make 32-bit code (g++ -m32) builds for i686.
if(murvel_processor MATCHES "^(x86_64|amd64)$" AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(murvel_processor i686)
endif()
if(NOT murvel_processor MATCHES "^(x86_64|amd64|i[3-6]86|x86)$")
  message(FATAL_ERROR "Murvel runs on x86 processors only (its numbers are the x87 80-bit "
                      "format); this build is for '${CMAKE_SYSTEM_PROCESSOR}'.")
endif()
if(WIN32 AND NOT MINGW)
  message(FATAL_ERROR "On Windows Murvel is built with MinGW-w64 (see cmake/mingw-*.cmake).")
endif()

if(murvel_processor MATCHES "^(i[3-6]86|x86)$")
  set(MURVEL_32BIT ON)
  # SSE2 is the floor of the 32-bit build: every processor a supported Windows runs on has
  # it. Arithmetic stays on the x87 unit (GCC's default for 32-bit x86), and functions
  # realign their stacks, since Windows hands callbacks a stack aligned to 4 bytes only.
  add_compile_options(-msse2 -mfpmath=387)
  if(WIN32)
    add_compile_options(-mstackrealign)
  endif()
endif()

if(WIN32 AND murvel_processor STREQUAL "x86_64")
  # GCC on 64-bit Windows cannot align the stack beyond 16 bytes, yet spills 32- and 64-byte
  # registers with aligned moves. The assembler writes every aligned vector move as its
  # unaligned twin instead (the same speed on aligned data), so no spill can fault.
  add_compile_options(-Wa,-muse-unaligned-vector-move)
endif()

if(WIN32)
  # One executable that runs anywhere: the C and C++ run-times and the threads library are
  # linked in, so only system DLLs are imported.
  add_link_options(-static -static-libgcc -static-libstdc++)
  # The run-times come with their own debugging sections; a Release program leaves them out.
  add_link_options($<$<CONFIG:Release>:-s>)
endif()
