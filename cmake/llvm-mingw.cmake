# Cross toolchain of the shipped DLL: Debian's clang and lld for
# i686-w64-mingw32 (KELVANE_MINGW_ARCH=x86_64 for the 64-bit test bed's copy),
# on the MinGW-w64 headers and libraries. clang finds
# neither the C++ headers nor the GCC runtime of Debian's MinGW packages by
# itself, and without a sysroot it would also search the build machine's
# /usr/include; both are given here. The win32 thread model: the DLL starts
# no thread and needs no winpthread.
if(NOT KELVANE_MINGW_ARCH)
  set(KELVANE_MINGW_ARCH i686)
endif()
set(triple ${KELVANE_MINGW_ARCH}-w64-mingw32)
# try_compile projects read this file again and need the choice too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KELVANE_MINGW_ARCH)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${KELVANE_MINGW_ARCH})

set(KELVANE_MINGW_SYSROOT /usr/${triple})
# The GCC runtime of the win32 thread model, whatever GCC version it is.
file(GLOB gcc_dirs LIST_DIRECTORIES true /usr/lib/gcc/${triple}/*-win32)
list(SORT gcc_dirs COMPARE NATURAL)
list(POP_BACK gcc_dirs KELVANE_MINGW_GCC_DIR)

# One LLVM version for every DLL, 32- and 64-bit: 19, the newest in
# Debian's archive here and the first of them whose MinGW driver takes
# Control Flow Guard (-mguard=cf, lld's --guard-cf); 14 has neither.
set(KELVANE_LLVM_VERSION 19)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KELVANE_LLVM_VERSION)
set(CMAKE_C_COMPILER clang-${KELVANE_LLVM_VERSION})
set(CMAKE_CXX_COMPILER clang++-${KELVANE_LLVM_VERSION})
set(CMAKE_ASM_COMPILER clang-${KELVANE_LLVM_VERSION})
set(CMAKE_C_COMPILER_TARGET ${triple})
set(CMAKE_CXX_COMPILER_TARGET ${triple})
set(CMAKE_ASM_COMPILER_TARGET ${triple})
# LLVM's windres: its object is SafeSEH-aware (@feat.00), as the x86 DLL's
# SafeSEH table needs of every object, and carries no time stamp.
set(CMAKE_RC_COMPILER llvm-windres-${KELVANE_LLVM_VERSION})
set(CMAKE_RC_FLAGS_INIT --target=${triple})
set(CMAKE_SYSROOT ${KELVANE_MINGW_SYSROOT})

set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES
  ${KELVANE_MINGW_GCC_DIR}/include/c++ ${KELVANE_MINGW_GCC_DIR}/include/c++/${triple})
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld -L${KELVANE_MINGW_GCC_DIR}")
endforeach()

# No compiler dependency files: their paths would be part of the command line
# that CodeView records in the objects (cmake/compile-in-source-tree.sh).
# CMake scans the includes itself.
set(CMAKE_DEPENDS_USE_COMPILER FALSE)

set(CMAKE_FIND_ROOT_PATH ${KELVANE_MINGW_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
