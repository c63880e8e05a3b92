# valdor_compile_library_into(<target>): the library's own sources compiled
# into <target>, with their include directories, so that it can call the
# internal functions the shared library keeps hidden (the fast-path tests,
# the kernel search fuzz harness, the window benchmark).
include_guard(GLOBAL)

function(valdor_compile_library_into target)
    get_target_property(sources valdor SOURCES)
    get_target_property(source_dir valdor SOURCE_DIR)
    list(TRANSFORM sources PREPEND ${source_dir}/)
    target_sources(${target} PRIVATE ${sources})
    target_include_directories(${target} PRIVATE ${source_dir} ${PROJECT_SOURCE_DIR}/include)
endfunction()
