# libFuzzer harnesses (clang, AddressSanitizer and UndefinedBehaviorSanitizer),
# each run for VALDOR_FUZZ_SECONDS (default 15) from the committed corpus.
if have clang++ && echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
        clang++ -fsanitize=fuzzer,address,undefined -x c++ - -o /dev/null 2>/dev/null; then
    step "libFuzzer harnesses, ${VALDOR_FUZZ_SECONDS:-15} s each"
    workflow fuzz --no-tests
    tests/fuzz/run-fuzzers.sh "${VALDOR_FUZZ_SECONDS:-15}"
else
    skip "fuzzing" "clang++ with libFuzzer and its sanitizer runtimes (libclang-rt-dev) is not installed"
fi
