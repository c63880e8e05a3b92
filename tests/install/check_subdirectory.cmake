# Builds a program that takes the source tree in by add_subdirectory (valdor
# is then not the top-level project: no tests, no examples, static archives)
# and runs it.
#   cmake -DSOURCE_DIR=.. -DWORK_DIR=.. -DGENERATOR=.. -DC_COMPILER=.. -DCXX_COMPILER=.. -P check_subdirectory.cmake
file(REMOVE_RECURSE ${WORK_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer -B ${WORK_DIR} -G ${GENERATOR}
    -DVALDOR_SOURCE_DIR=${SOURCE_DIR} -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK_DIR})
run(${WORK_DIR}/consumer)
