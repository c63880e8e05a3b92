if have clang++; then
    step "release build (clang++)"
    workflow clang
else
    skip "clang build" "clang++ is not installed"
fi
