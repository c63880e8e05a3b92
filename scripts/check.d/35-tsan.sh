# ThreadSanitizer build (clang): the calls made from several threads at once.
if have clang++ && echo 'int main() {}' | clang++ -fsanitize=thread -x c++ - -o /dev/null 2>/dev/null; then
    step "ThreadSanitizer build (clang++): concurrent calls"
    workflow tsan
else
    skip "ThreadSanitizer build" "clang++ with its ThreadSanitizer runtime (libclang-rt-dev) is not installed"
fi
