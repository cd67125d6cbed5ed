# The Linux release packages' libraries: libgit2 (with PCRE2, http-parser and
# zlib), SQLite and libcrypto as the static archives scripts/linux-deps builds
# from Debian 12's sources into TANDRELS_STATIC_DEPS, so that the programs
# need none of them installed. Included before the libraries are looked for.
if(NOT EXISTS "${TANDRELS_STATIC_DEPS}/share/versions")
  message(FATAL_ERROR "TANDRELS_STATIC_DEPS=${TANDRELS_STATIC_DEPS} holds no libraries: run scripts/linux-deps")
endif()
# Only the prefix's archives: no library of the host may slip in.
set(SQLite3_INCLUDE_DIR "${TANDRELS_STATIC_DEPS}/include" CACHE PATH "" FORCE)
set(SQLite3_LIBRARY "${TANDRELS_STATIC_DEPS}/lib/libsqlite3.a" CACHE FILEPATH "" FORCE)
set(ENV{PKG_CONFIG_LIBDIR} "${TANDRELS_STATIC_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# libgit2 and what it needs, in the order they must be linked.
set(TANDRELS_STATIC_LIBGIT2)
foreach(lib git2 pcre2-8 http_parser z)
  list(APPEND TANDRELS_STATIC_LIBGIT2 "${TANDRELS_STATIC_DEPS}/lib/lib${lib}.a")
endforeach()

if(TANDRELS_FULLY_STATIC)
  # The portable programs: the C and C++ runtimes too, so they run on any
  # x86-64 Linux. (The .deb's programs link those from their packages, whose
  # names every Debian and Ubuntu release shares.)
  add_link_options(-static)
endif()
