# Checks the built shared library itself:
#   cmake -DLIBRARY=<path> -DEXPORTS=<name;...> -DNM=<nm> -DREADELF=<readelf> -DSANITIZED=<bool>
#         -P check_library.cmake
# - its dynamic symbol table defines exactly the names of EXPORTS;
# - it needs nothing but libm and the C/C++ runtime (and a sanitizer runtime
#   in instrumented builds);
# - it has no static initialiser of its own.
set(expected ${EXPORTS})
list(SORT expected)

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
    OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${dynamic}")
set(defined)
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] +" "" name "${line}")
    string(REGEX REPLACE "@.*$" "" name "${name}")
    list(APPEND defined ${name})
endforeach()
list(SORT defined)
if(NOT defined STREQUAL expected)
    message(FATAL_ERROR "exported symbols are\n  ${defined}\nexpected exactly\n  ${expected}")
endif()

execute_process(COMMAND ${READELF} -d ${LIBRARY} OUTPUT_VARIABLE dynamic_section)
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic_section}")
foreach(entry IN LISTS needed)
    string(REGEX REPLACE "Shared library: \\[([^]]+)\\]" "\\1" library "${entry}")
    if(NOT library MATCHES "^(libm|libc|libstdc\\+\\+|libgcc_s|libc\\+\\+|libc\\+\\+abi)\\.so"
       AND NOT (SANITIZED AND library MATCHES "^lib(asan|ubsan|tsan|clang_rt)"))
        message(FATAL_ERROR "the library needs ${library}")
    endif()
endforeach()

if(NOT SANITIZED)
    execute_process(COMMAND ${NM} ${LIBRARY} OUTPUT_VARIABLE all_symbols)
    if(all_symbols MATCHES "_GLOBAL__sub_I|_GLOBAL__I_")
        message(FATAL_ERROR "the library has a static initialiser")
    endif()
endif()
message(STATUS "exports: ${defined}")
