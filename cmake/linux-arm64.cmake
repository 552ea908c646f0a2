# Linux on ARM's 64-bit boards (Debian's arm64): see linux-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VARLOSK_TRIPLET aarch64-linux-gnu)
set(VARLOSK_MULTIARCH aarch64-linux-gnu)
set(VARLOSK_DEBIAN_ARCHITECTURE arm64)
set(VARLOSK_LOADER lib/ld-linux-aarch64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
