# Install rules and the release packages (CPack):
#   Linux:   a .deb with both programs in /usr/bin, a man page for each, the
#            README, a Debian changelog and a machine-readable copyright file;
#            its library dependencies come from dpkg-shlibdeps (with
#            TANDRELS_STATIC_DEPS the C library alone). With
#            TANDRELS_FULLY_STATIC, instead, the portable tarball's tree
#            (scripts/package packs it): the programs, the man pages, the
#            completion, a README, the licence and each library's notice.
#   Windows: a .zip with both programs, a short README.txt for the user, the
#            project's LICENSE.txt and, under licenses/, the notice of every
#            library linked into the programs.
# Every version text comes from the project version; the release date (man
# pages, changelog) from the first entry of docs/changelog, whose version must
# be the project version.
set(CPACK_PACKAGE_NAME tandrels-recovery)
set(CPACK_PACKAGE_VENDOR "Tandrels Recovery")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Rescues local copies of Tandrels that no longer sync")
set(CPACK_PACKAGE_CONTACT "Tandrels Recovery support <support@tandrels.invalid>")
set(CPACK_OUTPUT_FILE_PREFIX "${PROJECT_SOURCE_DIR}/dist")
set(_package_dir ${PROJECT_BINARY_DIR}/package)

# --- the release: version and date of the changelog's first entry ---
file(STRINGS ${PROJECT_SOURCE_DIR}/docs/changelog _changelog)
list(GET _changelog 0 _release_line)
if(NOT _release_line MATCHES "^tandrels-recovery \\(([^)]+)\\)")
  message(FATAL_ERROR "docs/changelog: the first line names no version: ${_release_line}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "docs/changelog: its first entry is ${CMAKE_MATCH_1}, the project is ${PROJECT_VERSION}")
endif()
list(FILTER _changelog INCLUDE REGEX "^ -- ")
list(GET _changelog 0 _signature)
if(NOT _signature MATCHES "  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "docs/changelog: no date in its first entry's signature: ${_signature}")
endif()
set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND _months ${CMAKE_MATCH_2} _month)
math(EXPR _month "${_month} + 1")
if(_month LESS 10)
  set(_month 0${_month})
endif()
set(_day ${CMAKE_MATCH_1})
if(_day LESS 10)
  set(_day 0${_day})
endif()
set(TANDRELS_RELEASE_DATE ${CMAKE_MATCH_3}-${_month}-${_day})  # the man pages' .TH date

# --- notices of the header-only libraries compiled in, from their Debian packages ---
find_program(AWK awk REQUIRED)
function(tandrels_dep5_excerpt copyright files as out)
  execute_process(COMMAND ${AWK} -v want=${files} -v as=${as} -f ${PROJECT_SOURCE_DIR}/cmake/dep5-excerpt.awk
                          ${copyright}
                  OUTPUT_VARIABLE _text RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "No notice read from ${copyright}")
  endif()
  set(${out} "${_text}" PARENT_SCOPE)
endfunction()
tandrels_dep5_excerpt(/usr/share/doc/libboost1.74-dev/copyright "*" "boost/*" _boost_notice)
tandrels_dep5_excerpt(/usr/share/doc/rapidjson-dev/copyright "*" "rapidjson/*" _rapidjson_notice)
# Boost's and RapidJSON's notices as files of their own under licenses/ (the
# zip and the tarball carry them).
function(tandrels_install_header_only_notices)
  file(WRITE ${_package_dir}/licenses/boost.txt
       "Boost 1.74 (from Debian's libboost1.74-dev), compiled into both programs:\n\n${_boost_notice}")
  file(WRITE ${_package_dir}/licenses/rapidjson.txt
       "RapidJSON 1.1 (from Debian's rapidjson-dev), compiled into both programs:\n\n${_rapidjson_notice}")
  install(FILES ${_package_dir}/licenses/boost.txt ${_package_dir}/licenses/rapidjson.txt DESTINATION licenses)
endfunction()

# What the tool does to a project folder, from README.md's section, for the
# man page and the Windows README.txt. The README.txt is made on Linux too
# (not installed there), so that the Linux tests read the Windows package's text.
include(UserDocs)
tandrels_what_it_does(TANDRELS_WHAT_IT_DOES_ROFF TANDRELS_WHAT_IT_DOES_TEXT)
# The user's README, with Windows line ends for any editor.
tandrels_configure_crlf(${PROJECT_SOURCE_DIR}/docs/windows/README.txt.in ${_package_dir}/README.txt)

if(WIN32)
  install(TARGETS tandrels-recovery tandrels-hub RUNTIME DESTINATION .)
  # The licence, with Windows line ends too.
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${_package_dir}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${_package_dir}/README.txt ${_package_dir}/LICENSE.txt DESTINATION .)
  # What scripts/windows-deps copied from the libraries' sources and Debian
  # packages (libgit2, SQLite, PCRE2, http-parser, zlib, mingw-w64's
  # winpthreads, the GCC runtime), and Boost's and RapidJSON's notices.
  set(_licences ${TANDRELS_WINDOWS_PREFIX}/share/licenses)
  foreach(notice libgit2 sqlite pcre2 http-parser zlib mingw-w64-winpthreads gcc-runtime)
    if(NOT EXISTS ${_licences}/${notice}.txt)
      message(FATAL_ERROR "${_licences}/${notice}.txt is missing: run scripts/windows-deps")
    endif()
    install(FILES ${_licences}/${notice}.txt DESTINATION licenses)
  endforeach()
  tandrels_install_header_only_notices()
  set(CPACK_STRIP_FILES ON)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_PACKAGE_FILE_NAME tandrels-recovery-${PROJECT_VERSION}-windows-x64)
else()
  if(TANDRELS_FULLY_STATIC)
    # The tarball's folder: the programs at the top, beside their README.
    set(_bindir .)
    set(_mandir man/man1)
    set(_completiondir completion)
  else()
    set(_bindir ${CMAKE_INSTALL_BINDIR})
    set(_mandir ${CMAKE_INSTALL_MANDIR}/man1)
    set(_completiondir ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
  endif()
  install(TARGETS tandrels-recovery tandrels-hub RUNTIME DESTINATION ${_bindir})
  # Stripped as Debian strips programs: no symbols, no .comment or .note
  # section (CPack's own stripping keeps those).
  find_program(STRIP_PROGRAM NAMES strip REQUIRED)
  install(CODE "
    if(CMAKE_INSTALL_CONFIG_NAME STREQUAL \"Release\")
      foreach(program tandrels-recovery tandrels-hub)
        execute_process(COMMAND ${STRIP_PROGRAM} --remove-section=.comment --remove-section=.note
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${_bindir}/\${program}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()")

  # Man pages and the changelog, compressed as Debian installs them (no name
  # or time in the gzip header).
  find_program(GZIP gzip REQUIRED)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/tandrels-recovery.1.in ${PROJECT_BINARY_DIR}/man/tandrels-recovery.1 @ONLY)
  # The hub tool's page lists its commands from the same table as its usage text.
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/tandrels-hub.1.in ${PROJECT_BINARY_DIR}/man/tandrels-hub.1.in @ONLY)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/tandrels-hub.1
                     COMMAND tandrels-hub-docs man ${PROJECT_BINARY_DIR}/man/tandrels-hub.1.in
                             ${PROJECT_BINARY_DIR}/man/tandrels-hub.1
                     DEPENDS tandrels-hub-docs ${PROJECT_BINARY_DIR}/man/tandrels-hub.1.in VERBATIM)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/completion/tandrels-hub
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/completion
                     COMMAND tandrels-hub-docs completion ${PROJECT_BINARY_DIR}/completion/tandrels-hub
                     DEPENDS tandrels-hub-docs VERBATIM)
  add_custom_target(tandrels_hub_completion ALL DEPENDS ${PROJECT_BINARY_DIR}/completion/tandrels-hub)
  install(FILES ${PROJECT_BINARY_DIR}/completion/tandrels-hub
          DESTINATION ${_completiondir})
  set(_compressed)
  foreach(page tandrels-recovery tandrels-hub)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.1.gz
                       COMMAND ${GZIP} -9nf ${page}.1 -c > ${page}.1.gz
                       DEPENDS ${PROJECT_BINARY_DIR}/man/${page}.1
                       WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/man VERBATIM)
    list(APPEND _man_pages ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
  endforeach()
  add_custom_command(OUTPUT ${_package_dir}/changelog.gz
                     COMMAND ${GZIP} -9n -c ${PROJECT_SOURCE_DIR}/docs/changelog > ${_package_dir}/changelog.gz
                     DEPENDS ${PROJECT_SOURCE_DIR}/docs/changelog VERBATIM)
  add_custom_target(tandrels_package_docs ALL DEPENDS ${_man_pages} ${_package_dir}/changelog.gz)
  install(FILES ${_man_pages} DESTINATION ${_mandir})

  # The machine-readable copyright file: the project's licence, then Boost's
  # and RapidJSON's notices (compiled in) and, with TANDRELS_STATIC_DEPS, those
  # of the libraries linked in, each taken from its Debian source package's
  # copyright file; what the programs link dynamically has its own package
  # and copyright file.
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE _licence)
  list(FIND _licence "Copyright (c) 2026 the Tandrels Recovery authors" _at)
  if(_at LESS 0)
    message(FATAL_ERROR "LICENSE: no copyright line of the project")
  endif()
  math(EXPR _at "${_at} + 2")
  list(SUBLIST _licence ${_at} -1 _licence)
  set(_expat "")
  foreach(line IN LISTS _licence)
    if(line STREQUAL "")
      string(APPEND _expat " .\n")
    else()
      string(APPEND _expat " ${line}\n")
    endif()
  endforeach()
  set(_linked_notices "")
  if(TANDRELS_STATIC_DEPS)
    # The source packages' versions, as scripts/linux-deps built them.
    file(STRINGS ${TANDRELS_STATIC_DEPS}/share/versions _versions)
    set(_linking
        " libgit2, SQLite, OpenSSL's libcrypto, PCRE2, http-parser and zlib are\n"
        " linked in statically, built from these Debian 12 source packages, whose\n"
        " notices below are the main paragraph of each one's Debian copyright file:\n")
    foreach(entry IN LISTS _versions)
      string(APPEND _linking "  ${entry}\n")
    endforeach()
    string(APPEND _linking " The C and C++ runtimes are linked dynamically, from their own packages.\n")
    foreach(lib zlib pcre2 http-parser libgit2 sqlite3 openssl)
      tandrels_dep5_excerpt(${TANDRELS_STATIC_DEPS}/share/licenses/${lib}.txt "*" "${lib}/*" _notice)
      string(APPEND _linked_notices "\n${_notice}")
    endforeach()
  else()
    set(_linking " libgit2, SQLite and the C and C++ runtimes are linked\n"
                 " dynamically, from their own packages.\n")
  endif()
  string(REPLACE ";" "" _linking "${_linking}")
  file(WRITE ${_package_dir}/copyright
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: Tandrels Recovery\n"
       "Upstream-Contact: ${CPACK_PACKAGE_CONTACT}\n"
       "Comment: The programs have Boost 1.74 (boost/*) and RapidJSON 1.1\n"
       " (rapidjson/*) compiled in, header-only libraries whose notices below are\n"
       " taken from the copyright files of Debian's libboost1.74-dev and\n"
       " rapidjson-dev.\n"
       "${_linking}"
       "\n"
       "Files: *\n"
       "Copyright: 2026 the Tandrels Recovery authors\n"
       "License: Expat\n"
       "${_expat}"
       "\n"
       "${_boost_notice}"
       "\n"
       "${_rapidjson_notice}"
       "${_linked_notices}")

  if(TANDRELS_FULLY_STATIC)
    # The tarball: its README, the licence, and the notice of every library
    # linked in (the C and C++ runtimes too) under licenses/.
    configure_file(${PROJECT_SOURCE_DIR}/docs/linux/README.in ${_package_dir}/README @ONLY)
    install(FILES ${_package_dir}/README ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
    foreach(lib zlib pcre2 http-parser libgit2 sqlite3 openssl)
      install(FILES ${TANDRELS_STATIC_DEPS}/share/licenses/${lib}.txt DESTINATION licenses)
    endforeach()
    tandrels_install_header_only_notices()
    install(FILES /usr/share/doc/libc6/copyright DESTINATION licenses RENAME glibc.txt)
    install(FILES /usr/share/doc/libstdc++6/copyright DESTINATION licenses RENAME gcc-runtime.txt)
    return()
  endif()

  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${_package_dir}/copyright ${_package_dir}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tandrels-recovery)
  if(TANDRELS_STATIC_DEPS)
    # lintian's embedded-library tag, overridden for each library linked in
    # on purpose, with the reason.
    install(FILES ${PROJECT_SOURCE_DIR}/docs/linux/lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME tandrels-recovery)
  endif()

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends: from the libraries the programs link dynamically (with
  # TANDRELS_STATIC_DEPS the C and C++ runtimes alone).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The completion needs bash's completion framework for _init_completion.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "Turns each project in the user's Tandrels Local Hub that still has its sync\n"
      "database into a new, recovered Tandrel that the editing applications upload\n"
      "afresh. Includes tandrels-hub, whose support commands look at a user's hub:\n"
      "status (the state of each project folder), verify (a store's integrity),\n"
      "undo (takes one recovery back) and salvage.")
  string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
endif()

include(CPack)
