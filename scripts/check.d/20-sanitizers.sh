step "debug build with AddressSanitizer and UndefinedBehaviorSanitizer"
workflow asan
