# Linux on 64-bit MIPS, little-endian (Debian's mips64el): see linux-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(VARLOSK_TRIPLET mips64el-linux-gnuabi64)
set(VARLOSK_MULTIARCH mips64el-linux-gnuabi64)
set(VARLOSK_DEBIAN_ARCHITECTURE mips64el)
set(VARLOSK_LOADER lib64/ld.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
