step "release build (g++): unit, library, example and install tests"
cmake --workflow --preset release
