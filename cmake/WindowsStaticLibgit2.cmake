# libgit2 for the Windows build: the static archives scripts/windows-deps
# cross-builds, in the order they must be linked (libgit2.pc leaves some out).
foreach(lib git2 pcre2-8 http_parser z)
  string(MAKE_C_IDENTIFIER "${lib}" id)
  find_library(TANDRELS_WIN_${id} NAMES lib${lib}.a REQUIRED)
  list(APPEND _libgit2_archives "${TANDRELS_WIN_${id}}")
endforeach()
find_path(TANDRELS_WIN_GIT2_INCLUDE git2.h REQUIRED)
target_include_directories(tandrels_libgit2 SYSTEM INTERFACE "${TANDRELS_WIN_GIT2_INCLUDE}")
target_compile_definitions(tandrels_libgit2 INTERFACE PCRE2_STATIC)
target_link_libraries(tandrels_libgit2 INTERFACE ${_libgit2_archives} ws2_32 SQLite::SQLite3 shell32 ole32 uuid
                      advapi32 rpcrt4)
