if have clang++; then
    step "release build (clang++)"
    cmake --workflow --preset clang
else
    skip "clang build" "clang++ is not installed"
fi
