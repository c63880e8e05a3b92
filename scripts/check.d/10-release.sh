step "release build (g++): unit, library, example and install tests"
release_build
ctest --preset release
