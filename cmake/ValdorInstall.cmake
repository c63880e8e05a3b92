include(CMakePackageConfigHelpers)

install(TARGETS valdor valdor_extra
    EXPORT valdorTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/valdor.h include/valdor_extra.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(valdor_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/valdor)
install(EXPORT valdorTargets
    NAMESPACE valdor::
    DESTINATION ${valdor_cmake_dir})
configure_package_config_file(cmake/valdorConfig.cmake.in
    ${PROJECT_BINARY_DIR}/valdorConfig.cmake
    INSTALL_DESTINATION ${valdor_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/valdorConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/valdorConfig.cmake
    ${PROJECT_BINARY_DIR}/valdorConfigVersion.cmake
    DESTINATION ${valdor_cmake_dir})

# The .pc file finds its prefix from its own place, so that an install moved
# with --prefix or DESTDIR still resolves.
file(RELATIVE_PATH VALDOR_PC_TO_PREFIX
    ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(cmake/valdor.pc.in ${PROJECT_BINARY_DIR}/valdor.pc @ONLY)
configure_file(cmake/valdor-extra.pc.in ${PROJECT_BINARY_DIR}/valdor-extra.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/valdor.pc ${PROJECT_BINARY_DIR}/valdor-extra.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
