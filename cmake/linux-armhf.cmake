# Linux on 32-bit ARM boards with a floating-point unit (Debian's armhf): see linux-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(VARLOSK_TRIPLET arm-linux-gnueabihf)
set(VARLOSK_MULTIARCH arm-linux-gnueabihf)
set(VARLOSK_DEBIAN_ARCHITECTURE armhf)
set(VARLOSK_LOADER lib/ld-linux-armhf.so.3)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
