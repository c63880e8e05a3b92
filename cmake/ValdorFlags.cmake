# Flags every target of this project is built with. Results are defined to the
# last bit, so no target may contract a * b + c into a fused multiply-add or
# let the compiler reassociate: -ffp-contract=off everywhere, and fast-math
# explicitly off in case a toolchain file or environment turns it on.
add_library(valdor_build_flags INTERFACE)
target_compile_features(valdor_build_flags INTERFACE cxx_std_20)
target_compile_options(valdor_build_flags INTERFACE
    -ffp-contract=off
    -fno-fast-math
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
# CI builds (scripts/check-all with VALDOR_WERROR=1) let no warning through.
if(VALDOR_WERROR)
    target_compile_options(valdor_build_flags INTERFACE -Werror)
endif()

if(VALDOR_SANITIZE)
    target_compile_options(valdor_build_flags INTERFACE
        -fsanitize=${VALDOR_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(valdor_build_flags INTERFACE -fsanitize=${VALDOR_SANITIZE})
endif()
