# Linux on IBM Z (Debian's s390x, big-endian): see linux-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(VARLOSK_TRIPLET s390x-linux-gnu)
set(VARLOSK_MULTIARCH s390x-linux-gnu)
set(VARLOSK_DEBIAN_ARCHITECTURE s390x)
set(VARLOSK_LOADER lib/ld64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
