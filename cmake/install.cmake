# cmake --install: the runZelk and zelkscore executables, their manual pages, and the
# library with its headers and a CMake package, so that another project
# can find_package(runzelk) and link runzelk::zelk.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS runZelk zelkscore RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/runZelk.1
              ${PROJECT_SOURCE_DIR}/man/zelkscore.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(RUNZELK_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/runzelk)
install(TARGETS zelk EXPORT runzelkTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/lib/include/runzelk
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT runzelkTargets NAMESPACE runzelk::
        DESTINATION ${RUNZELK_PACKAGE_DIR})

configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/runzelkConfig.cmake.in
  ${PROJECT_BINARY_DIR}/runzelkConfig.cmake
  INSTALL_DESTINATION ${RUNZELK_PACKAGE_DIR})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/runzelkConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/runzelkConfig.cmake
              ${PROJECT_BINARY_DIR}/runzelkConfigVersion.cmake
        DESTINATION ${RUNZELK_PACKAGE_DIR})
