# Linux on POWER, little-endian (Debian's ppc64el): see linux-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(VARLOSK_TRIPLET powerpc64le-linux-gnu)
set(VARLOSK_MULTIARCH powerpc64le-linux-gnu)
set(VARLOSK_DEBIAN_ARCHITECTURE ppc64el)
set(VARLOSK_LOADER lib64/ld64.so.2)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
