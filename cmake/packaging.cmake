# Installation and the Debian package (CPack): the two programs, man pages made from their
# --help at build time, bash completion, the desktop entry of tolvane-gui.
# scripts/package-deb.sh builds dist/tolvane_VERSION_ARCH.deb.
include(GNUInstallDirs)

install(TARGETS tolvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tolvane-gui)
  install(TARGETS tolvane-gui RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/tolvane-gui.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/src/gui/resources/tolvane.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/16x16/apps)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tolvane.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tolvane)

# The licence in Debian's machine-readable copyright format (with the notices of the libraries
# built in), and the changelog every Debian package carries, compressed as Debian wants it (no
# name or time stamp in the gzip header).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tolvane)
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in
                 ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
    COMMAND ${GZIP_PROGRAM} -9nkf ${CMAKE_BINARY_DIR}/debian/changelog
    DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
    VERBATIM)
  add_custom_target(debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
  install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tolvane)
endif()

# Man pages: help2man reads each program's and each command's --help. A command's page is made
# through a two-line script named tolvane-COMMAND, so that the page is named after it.
find_program(HELP2MAN help2man)
find_program(GZIP gzip)
if(HELP2MAN AND GZIP AND NOT CMAKE_CROSSCOMPILING)
  set(man_dir ${CMAKE_BINARY_DIR}/man)
  set(man_bin ${man_dir}/bin)
  # command, NAME line of its page
  set(tolvane_man_pages
    "tolvane|line numbering, unused declarations, Quorvel stack check and line count for VB6 projects"
    "count|count the lines of code of a VB6 project"
    "number|number the statements of VB6 procedures and re-indent them"
    "unnumber|remove the line numbers of VB6 procedures"
    "stack|check and repair the qvPUSH/qvPOP calls of VB6 procedures"
    "unused|find the unused variables and constants of a VB6 project")
  # "tolvane gui" starts tolvane-gui, whose own page is tolvane-gui(1).
  set(see_also "")
  foreach(entry ${tolvane_man_pages})
    string(REGEX REPLACE "\\|.*" "" command "${entry}")
    if(command STREQUAL "tolvane")
      continue()
    endif()
    string(APPEND see_also ".BR tolvane-${command} (1),\n")
  endforeach()
  if(TARGET tolvane-gui)
    string(APPEND see_also ".BR tolvane-gui (1),\n")
  endif()
  string(APPEND see_also ".BR pre-commit (8)\n")
  file(WRITE ${man_dir}/see-also.h2m "[SEE ALSO]\n${see_also}")

  set(man_files "")
  foreach(entry ${tolvane_man_pages})
    string(REGEX REPLACE "\\|.*" "" command "${entry}")
    string(REGEX REPLACE "^[^|]*\\|" "" summary "${entry}")
    if(command STREQUAL "tolvane")
      set(page tolvane)
      set(help_option --help)
    else()
      set(page tolvane-${command})
      set(help_option "${command} --help")
      file(GENERATE OUTPUT ${man_bin}/${page}
           CONTENT "#!/bin/sh\nexec tolvane ${command} \"$@\"\n"
           FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                            WORLD_READ WORLD_EXECUTE)
    endif()
    add_custom_command(
      OUTPUT ${man_dir}/${page}.1.gz
      COMMAND ${CMAKE_COMMAND} -E env "PATH=$<TARGET_FILE_DIR:tolvane>:${man_bin}:$ENV{PATH}"
              ${HELP2MAN} --no-info --locale=C.UTF-8 --section=1 --name=${summary}
              --version-string=${PROJECT_VERSION} "--help-option=--help"
              --include=${man_dir}/see-also.h2m --output=${man_dir}/${page}.1 ${page}
      COMMAND ${GZIP} -9nf ${man_dir}/${page}.1
      DEPENDS tolvane ${man_dir}/see-also.h2m
      COMMENT "Man page ${page}(1)"
      VERBATIM)
    list(APPEND man_files ${man_dir}/${page}.1.gz)
  endforeach()
  if(TARGET tolvane-gui)
    # tolvane-gui prints its usage on standard error and has no --version.
    add_custom_command(
      OUTPUT ${man_dir}/tolvane-gui.1.gz
      COMMAND ${CMAKE_COMMAND} -E env "PATH=$<TARGET_FILE_DIR:tolvane-gui>:$ENV{PATH}"
              ${HELP2MAN} --no-info --locale=C.UTF-8 --no-discard-stderr --section=1
              "--name=the Tolvane desktop window for VB6 projects"
              --version-string=${PROJECT_VERSION} --include=${man_dir}/see-also.h2m
              --output=${man_dir}/tolvane-gui.1 tolvane-gui
      COMMAND ${GZIP} -9nf ${man_dir}/tolvane-gui.1
      DEPENDS tolvane-gui ${man_dir}/see-also.h2m
      COMMENT "Man page tolvane-gui(1)"
      VERBATIM)
    list(APPEND man_files ${man_dir}/tolvane-gui.1.gz)
  endif()
  add_custom_target(man ALL DEPENDS ${man_files})
  install(FILES ${man_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found (or cross-compiling): no man pages")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tolvane")
set(CPACK_PACKAGE_CONTACT "Tolvane developers <tolvane@localhost.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "maintenance tools for Visual Basic 6 projects")
# The long description in lines under 80 columns (CPack puts the synopsis above and indents
# them in the control file).
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Numbers and unnumbers the statements of VB6 procedures, finds unused"
    "variables and constants, checks and repairs the Quorvel qvPUSH/qvPOP calls"
    "and counts lines of code, on .vbg, .vbp and module files in Windows-1252."
    "The tolvane command line reports in text, JSON or SARIF for CI pipelines and"
    "pre-commit hooks; tolvane-gui is the desktop window.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies (libc, libstdc++, Qt 6) come from dpkg-shlibdeps. The Qt platform plugin
# that tolvane-gui loads at run time (xcb) comes with libqt6gui6.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion, man-db")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pre-commit")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_SOURCE_DIR}/dist)
include(CPack)

if(TOLVANE_BUILD_TESTS AND NOT CMAKE_CROSSCOMPILING)
  # The pre-commit hooks and the README's recipes on the sample project (needs git, pre-commit
  # and python3-yaml, installed by scripts/install-deps.sh).
  add_test(NAME precommit_hooks
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/packaging/precommit_test.sh
                   $<TARGET_FILE_DIR:tolvane>)
endif()
