step "debug build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --workflow --preset asan
