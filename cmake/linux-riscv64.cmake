# Linux on 64-bit RISC-V (Debian's riscv64): see linux-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(VARLOSK_TRIPLET riscv64-linux-gnu)
set(VARLOSK_MULTIARCH riscv64-linux-gnu)
set(VARLOSK_DEBIAN_ARCHITECTURE riscv64)
set(VARLOSK_LOADER lib/ld-linux-riscv64-lp64d.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
