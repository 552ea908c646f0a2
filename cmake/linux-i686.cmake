# Linux on 32-bit x86 (Debian's i386): see linux-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VARLOSK_TRIPLET i686-linux-gnu)
set(VARLOSK_MULTIARCH i386-linux-gnu)
set(VARLOSK_DEBIAN_ARCHITECTURE i386)
set(VARLOSK_LOADER lib/ld-linux.so.2)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
