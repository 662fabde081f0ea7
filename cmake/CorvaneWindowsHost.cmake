# The Windows host (windows/) cross-built with mingw-w64, with the test engine
# and tools its tests run under Wine. Its tests are part of the suite, so
# when tests are built a missing cross-compiler is an error here rather than
# tests quietly left out; scripts/packages.txt installs it.
# A developer build can leave it out: -DCORVANE_SKIP=windows.

find_program(CORVANE_MINGW_CXX x86_64-w64-mingw32-g++)
if(NOT CORVANE_MINGW_CXX)
  if(CORVANE_BUILD_TESTS)
    message(FATAL_ERROR
      "x86_64-w64-mingw32-g++ not found: the Windows host and its tests need Debian's "
      "g++-mingw-w64-x86-64-win32 (scripts/packages.txt), or leave them out with -DCORVANE_SKIP=windows")
  endif()
  message(STATUS "Leaving out the Windows host: no x86_64-w64-mingw32-g++")
  return()
endif()

include(ExternalProject)
set(CORVANE_WINDOWS_BUILD_DIR "${CMAKE_BINARY_DIR}/windows")
set(CORVANE_WINDOWS_BIN_DIR "${CORVANE_WINDOWS_BUILD_DIR}/bin")
set(windows_args
  -G Ninja
  -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
  -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
  -DCORVANE_WINDOWS_BIN_DIR=${CORVANE_WINDOWS_BIN_DIR})
if(CCACHE_PROGRAM)
  list(APPEND windows_args -DCMAKE_C_COMPILER_LAUNCHER=${CCACHE_PROGRAM} -DCMAKE_CXX_COMPILER_LAUNCHER=${CCACHE_PROGRAM})
endif()
if(CORVANE_BUILD_TESTS)
  list(APPEND windows_args -DCORVANE_WINDOWS_TEST_PROGRAMS=${CMAKE_SOURCE_DIR}/tests/host/windows)
endif()
ExternalProject_Add(corvane_windows_host
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/windows
  BINARY_DIR ${CORVANE_WINDOWS_BUILD_DIR}/build
  CMAKE_ARGS ${windows_args}
  INSTALL_COMMAND ""
  # The inner build decides what is out of date.
  BUILD_ALWAYS ON
  USES_TERMINAL_BUILD ON)
