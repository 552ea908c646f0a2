# A Linux build for another of Debian's architectures, with Debian's cross compiler.
# The including toolchain file sets VARLOSK_TRIPLET (the compiler's prefix),
# VARLOSK_MULTIARCH (Debian's library directory name) and VARLOSK_DEBIAN_ARCHITECTURE.
# VARLOSK_TARGET_SYSROOT is where tools/fetch-target-libraries unpacked the target's
# libraries: the programs link with them and load them, the C library's loader included,
# from there (an RPATH, which the libraries' own needs follow too), so that they run on
# this machine, natively or under qemu-user, without the target's packages installed.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${VARLOSK_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${VARLOSK_MULTIARCH})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VARLOSK_TARGET_SYSROOT)

if(NOT VARLOSK_TARGET_SYSROOT)
  message(FATAL_ERROR "VARLOSK_TARGET_SYSROOT names no directory")
endif()
set(target_libraries
    ${VARLOSK_TARGET_SYSROOT}/lib/${VARLOSK_MULTIARCH}
    ${VARLOSK_TARGET_SYSROOT}/usr/lib/${VARLOSK_MULTIARCH})
list(JOIN target_libraries ":" library_path)

set(CMAKE_FIND_ROOT_PATH ${VARLOSK_TARGET_SYSROOT} /usr/${VARLOSK_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES
    ${VARLOSK_TARGET_SYSROOT}/usr/include/${VARLOSK_MULTIARCH}
    ${VARLOSK_TARGET_SYSROOT}/usr/include)
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-Wl,-rpath-link,${library_path} -Wl,--disable-new-dtags -Wl,-rpath,${library_path} -Wl,--dynamic-linker,${VARLOSK_TARGET_SYSROOT}/${VARLOSK_LOADER}")
