# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model).
# The static libraries it finds are those scripts/windows-deps builds into
# TANDRELS_WINDOWS_PREFIX (default build/windows/prefix); test programs run
# under Wine through scripts/wine-run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_AR ${_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triple}-gcc-ranlib-posix CACHE FILEPATH "")

if(DEFINED ENV{TANDRELS_WINDOWS_PREFIX})
  set(TANDRELS_WINDOWS_PREFIX "$ENV{TANDRELS_WINDOWS_PREFIX}")
else()
  get_filename_component(TANDRELS_WINDOWS_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../build/windows/prefix" ABSOLUTE)
endif()
# Try-compile projects see this file again; they need the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TANDRELS_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple} ${TANDRELS_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Only static archives: the programs must need no DLL beyond Windows' own.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
# pkg-config must not hand out the host's libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${TANDRELS_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run")
