# Install rules and the release packages (CPack):
#   Linux:   a .deb with both programs in /usr/bin, a man page for each and the
#            README; its library dependencies come from dpkg-shlibdeps.
#   Windows: a .zip with both programs and a short README.txt for the user.
# Every version text comes from the project version.
set(CPACK_PACKAGE_NAME tandrels-recovery)
set(CPACK_PACKAGE_VENDOR "Tandrels Recovery")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Rescues local copies of Tandrels that no longer sync")
set(CPACK_PACKAGE_CONTACT "Tandrels Recovery support <support@tandrels.invalid>")
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX "${PROJECT_SOURCE_DIR}/dist")

if(WIN32)
  install(TARGETS tandrels-recovery tandrels-hub RUNTIME DESTINATION .)
  # The user's README, with Windows line ends for any editor.
  configure_file(${PROJECT_SOURCE_DIR}/docs/windows/README.txt.in ${PROJECT_BINARY_DIR}/package/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/package/README.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_PACKAGE_FILE_NAME tandrels-recovery-${PROJECT_VERSION}-windows-x64)
else()
  install(TARGETS tandrels-recovery tandrels-hub RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Man pages, compressed as Debian installs them.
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
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
  foreach(page tandrels-recovery tandrels-hub)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.1.gz
                       COMMAND ${GZIP} -9nf ${page}.1 -c > ${page}.1.gz
                       DEPENDS ${PROJECT_BINARY_DIR}/man/${page}.1
                       WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/man VERBATIM)
    list(APPEND _man_pages ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
  endforeach()
  add_custom_target(tandrels_man_pages ALL DEPENDS ${_man_pages})
  install(FILES ${_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tandrels-recovery)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends: from the libraries the programs link (libgit2, SQLite, the C++ runtime).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "Turns each project in the user's Tandrels Local Hub that still has its sync\n"
      "database into a new, recovered Tandrel that the editing applications upload\n"
      "afresh. Includes tandrels-hub, which makes, shows and exports project stores.")
  string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
endif()

include(CPack)
