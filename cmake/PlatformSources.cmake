# Platform code lives in files of its own beside the shared header: FooPosix.cpp
# (or PosixFoo.cpp) for Linux and other POSIX systems, FooWin32.cpp (or
# Win32Foo.cpp) for Windows.
# tandrels_platform_sources(VAR) keeps in the list VAR only the files of the
# platform being built (and every file that is for all platforms).
function(tandrels_platform_sources var)
  set(kept)
  foreach(file IN LISTS ${var})
    get_filename_component(stem "${file}" NAME_WE)
    if(WIN32 AND stem MATCHES "(^Posix|Posix$)")
      continue()
    endif()
    if(NOT WIN32 AND stem MATCHES "(^Win32|Win32$)")
      continue()
    endif()
    list(APPEND kept "${file}")
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()
