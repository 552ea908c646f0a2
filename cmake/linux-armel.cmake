# Linux on 32-bit ARM without a floating-point unit (Debian's armel): see linux-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(VARLOSK_TRIPLET arm-linux-gnueabi)
set(VARLOSK_MULTIARCH arm-linux-gnueabi)
set(VARLOSK_DEBIAN_ARCHITECTURE armel)
set(VARLOSK_LOADER lib/ld-linux.so.3)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
