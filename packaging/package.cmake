# What the install adds to the programs and the library so that the bridge
# installs like the software around it, and the Debian package made of it
# all (cpack -G DEB, or scripts/package.sh), which also carries what the
# programs' own folders install (the desktop entry, the user service unit):
#   the man pages nuvik(1) and nuvik-irc(1), made at build time;
#   the bash completion of nuvik, where bash-completion looks for it;
#   the icon of the desktop entry;
#   a pkg-config file and a CMake package (find_package(nuvik) gives
#   nuvik::nuvik), both relocatable: every path is relative to the file.
include(CMakePackageConfigHelpers)

set(docs_dir ${CMAKE_BINARY_DIR}/docs)
file(MAKE_DIRECTORY ${docs_dir})

# nuvik(1) and the completion come from the command tables, by nuvik-docs.
add_custom_command(
  OUTPUT ${docs_dir}/nuvik.1
  COMMAND nuvik-docs man ${PROJECT_SOURCE_DIR}/docs/nuvik.1.in ${docs_dir}/nuvik.1
  DEPENDS nuvik-docs ${PROJECT_SOURCE_DIR}/docs/nuvik.1.in
  COMMENT "Writing the man page nuvik(1)")
add_custom_command(
  OUTPUT ${docs_dir}/nuvik.bash
  COMMAND nuvik-docs bash ${PROJECT_SOURCE_DIR}/packaging/nuvik.bash.in ${docs_dir}/nuvik.bash
  DEPENDS nuvik-docs ${PROJECT_SOURCE_DIR}/packaging/nuvik.bash.in
  COMMENT "Writing the bash completion of nuvik")
configure_file(${PROJECT_SOURCE_DIR}/docs/nuvik-irc.1.in ${docs_dir}/nuvik-irc.1 @ONLY)
# Installed compressed, as Debian keeps man pages (man reads them either way).
set(man_pages ${docs_dir}/nuvik.1 ${docs_dir}/nuvik-irc.1)
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  foreach(page nuvik nuvik-irc)
    add_custom_command(
      OUTPUT ${docs_dir}/${page}.1.gz
      COMMAND ${GZIP_PROGRAM} -9nkf ${docs_dir}/${page}.1
      DEPENDS ${docs_dir}/${page}.1)
  endforeach()
  set(man_pages ${docs_dir}/nuvik.1.gz ${docs_dir}/nuvik-irc.1.gz)
endif()
add_custom_target(nuvik-docs-files ALL DEPENDS ${man_pages} ${docs_dir}/nuvik.bash)

install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${docs_dir}/nuvik.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME nuvik)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/nuvik-irc.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The library for other programs: the CMake package...
install(EXPORT nuvikTargets NAMESPACE nuvik:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/nuvik)
configure_package_config_file(${PROJECT_SOURCE_DIR}/packaging/nuvikConfig.cmake.in
  ${CMAKE_BINARY_DIR}/packaging/nuvikConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/nuvik)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/packaging/nuvikConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/packaging/nuvikConfig.cmake
              ${CMAKE_BINARY_DIR}/packaging/nuvikConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/nuvik)

# ...and the pkg-config file, its prefix found from its own folder.
file(RELATIVE_PATH NUVIK_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
set(NUVIK_PC_LIBS "")
if(NUVIK_SANITIZE)
  # A library built with the sanitizers needs their runtime in the program.
  set(NUVIK_PC_LIBS " -fsanitize=address,undefined")
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/nuvik.pc.in ${CMAKE_BINARY_DIR}/packaging/nuvik.pc
               @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/nuvik.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The Debian package: nuvik-irc_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nuvik-irc)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "NUVIK maintainers <maintainers@nuvik.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bridge between the NUVIK family of applications and IRC")
set(CPACK_PACKAGE_DESCRIPTION
    "nuvik-irc links the NUVIK family of cooperating desktop applications to an
IRC server: a window (or a headless user service) that holds the link, logs
every event, and can pass the family's queues to IRC and back.

The package also holds nuvik, every operation of the family's shared
modules (databanks, interface files, the status registry, the console link)
as a shell command, and the static library libnuvik with its headers, a
pkg-config file and a CMake package.")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ngircd")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Installed where the build was configured to install (scripts/package.sh
# uses /usr), so that paths written into the files agree with the package.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
include(CPack)
