# Installs the built library into a fresh prefix, then builds the example
# against it twice, through find_package(valdor) and through pkg-config, and
# runs both builds on a bundled sample.
#   cmake -DBUILD_DIR=.. -DSOURCE_DIR=.. -DWORK_DIR=.. -DC_COMPILER=.. -DSAMPLE=.. -P check_install.cmake
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples -B ${WORK_DIR}/examples
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/examples)
run(${WORK_DIR}/examples/valdor-summary ${SAMPLE})
if(NOT last_output MATCHES "kernel mode")
    message(FATAL_ERROR "unexpected output of the installed example:\n${last_output}")
endif()
set(cmake_output "${last_output}")

find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
    file(GLOB_RECURSE pc_file ${prefix}/*/valdor.pc)
    get_filename_component(pc_dir "${pc_file}" DIRECTORY)
    set(ENV{PKG_CONFIG_PATH} ${pc_dir})
    # The example lists every mode through the companion library too.
    run(${PKG_CONFIG} --cflags --libs valdor valdor-extra)
    string(STRIP "${last_output}" flags)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    run(${PKG_CONFIG} --variable=libdir valdor)
    string(STRIP "${last_output}" libdir)
    run(${C_COMPILER} ${SOURCE_DIR}/examples/valdor_summary.c ${flags} -Wl,-rpath,${libdir}
        -o ${WORK_DIR}/summary-pkg-config)
    run(${WORK_DIR}/summary-pkg-config ${SAMPLE})
    if(NOT last_output STREQUAL cmake_output)
        message(FATAL_ERROR "pkg-config build prints\n${last_output}\nfind_package build prints\n${cmake_output}")
    endif()
else()
    message(STATUS "pkg-config not found: only find_package was checked")
endif()

# Both libraries from the installed package: through find_package, then
# through the two pkg-config files.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer -B ${WORK_DIR}/consumer
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${WORK_DIR}/consumer/consumer)
if(PKG_CONFIG)
    run(${PKG_CONFIG} --cflags --libs valdor valdor-extra)
    string(STRIP "${last_output}" flags)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    run(${C_COMPILER} ${SOURCE_DIR}/tests/install/consumer/consumer.c ${flags} -Wl,-rpath,${libdir}
        -o ${WORK_DIR}/consumer-pkg-config)
    run(${WORK_DIR}/consumer-pkg-config)
endif()
