# aarch64 cross build, its tests run under qemu-user: exactness on an
# architecture with fused multiply-add.
if have aarch64-linux-gnu-g++ && have qemu-aarch64 && [ -f /usr/src/googletest/CMakeLists.txt ]; then
    step "aarch64 cross build (g++-aarch64-linux-gnu), tests under qemu-user"
    workflow aarch64
else
    skip "aarch64 build" "g++-aarch64-linux-gnu, qemu-user or the GoogleTest sources (googletest) are not installed"
fi
