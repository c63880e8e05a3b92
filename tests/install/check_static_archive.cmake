# Builds the library as a static archive (BUILD_SHARED_LIBS=OFF) into a fresh
# prefix, checks what the archive defines and needs, and links C programs
# against it through find_package(valdor) and through pkg-config --static.
#   cmake -DSOURCE_DIR=.. -DWORK_DIR=.. -DGENERATOR=.. -DC_COMPILER=.. -DCXX_COMPILER=..
#         -DREADELF=.. -DSAMPLE=.. -P check_static_archive.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(entries distestim histestim kernel kernestim quantile skewcheck smoothPar)

include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
    -DBUILD_SHARED_LIBS=OFF -DVALDOR_BUILD_EXAMPLES=OFF -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${CMAKE_COMMAND} --install ${WORK_DIR}/build --prefix ${prefix})

file(GLOB_RECURSE archive ${prefix}/*/libvaldor.a)
file(GLOB_RECURSE shared ${prefix}/*/libvaldor.so*)
if(NOT archive OR shared)
    message(FATAL_ERROR "the static install holds '${archive}' and '${shared}', expected libvaldor.a alone")
endif()

# What the archive defines: the seven entries with default visibility, and
# otherwise only hidden names of the valdor namespace, so that nothing but the
# entries can meet a name of the program it is linked into. The one exception
# is weak hidden code that headers instantiate (std::sort's helpers, say):
# the linker keeps one copy of each, and any copy the program has is the same
# code.
run(${READELF} -sW ${archive})
string(REGEX MATCHALL "[^\n]+" lines "${last_output}")
foreach(line IN LISTS lines)
    # Num: Value Size Type Bind Vis Ndx Name
    if(NOT line MATCHES "^ *[0-9]+: +[0-9a-f]+ +[0-9]+ +([A-Z]+) +(GLOBAL|WEAK) +([A-Z]+) +([A-Z0-9]+) +(.+)$")
        continue()
    endif()
    set(binding ${CMAKE_MATCH_2})
    set(visibility ${CMAKE_MATCH_3})
    set(section ${CMAKE_MATCH_4})
    set(name ${CMAKE_MATCH_5})
    if(section STREQUAL "UND")
        # Needs only the C library and libm: no C++ runtime (no exceptions,
        # no RTTI, no operator new), so a C program links it with -lm.
        if(name MATCHES "^(_Z|__cxa_|__gxx_|_Unwind_)" AND NOT name MATCHES "^_ZN?K?6valdor")
            message(FATAL_ERROR "the archive needs the C++ runtime's ${name}")
        endif()
    elseif(name IN_LIST entries)
        if(NOT visibility STREQUAL "DEFAULT")
            message(FATAL_ERROR "the entry ${name} is ${visibility}")
        endif()
    elseif(NOT (visibility STREQUAL "HIDDEN" AND (name MATCHES "^_ZN?K?6valdor" OR binding STREQUAL "WEAK")))
        message(FATAL_ERROR "the archive defines ${name} (${binding} ${visibility}), outside the "
            "entries and neither a hidden name of the valdor namespace nor weak hidden header code")
    endif()
endforeach()

# find_package: the example, which must not need a shared libvaldor.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples -B ${WORK_DIR}/examples -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/examples)
run(${WORK_DIR}/examples/valdor-summary ${SAMPLE})
if(NOT last_output MATCHES "count +272.*kernel mode")
    message(FATAL_ERROR "unexpected output of the statically linked example:\n${last_output}")
endif()
run(${READELF} -d ${WORK_DIR}/examples/valdor-summary)
if(last_output MATCHES "libvaldor")
    message(FATAL_ERROR "the statically linked example needs a shared libvaldor:\n${last_output}")
endif()

# pkg-config --static: a host that defines its own quantile, smoothPar and
# kernel still links, and the library's entries keep using their own.
find_program(PKG_CONFIG pkg-config REQUIRED)
file(GLOB_RECURSE pc_file ${prefix}/*/valdor.pc)
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(${PKG_CONFIG} --static --cflags --libs valdor)
string(STRIP "${last_output}" flags)
if(NOT flags MATCHES "-lm")
    message(FATAL_ERROR "pkg-config --static gives '${flags}', without -lm")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${C_COMPILER} ${SOURCE_DIR}/tests/library/interposing_host.c ${flags} -o ${WORK_DIR}/interposing-host)
run(${WORK_DIR}/interposing-host)
