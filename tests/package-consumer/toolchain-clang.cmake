# A consumer's clang toolchain for the target triple KELVANE_CLANG_TARGET:
# clang-cl (KELVANE_CLANG_CL, a clang of that name) for the MSVC ABI
# (*-windows-msvc), clang (KELVANE_CLANG) for MinGW (*-w64-mingw32) or for
# Linux (*-linux-*), whose consumers the package refuses as well. It
# names no CMAKE_SYSTEM_PROCESSOR, as many do not: the package must learn the
# architecture from the compiler. Only configured, never built: CMake's
# compiler checks make static libraries, so no Windows SDK is needed.
if(KELVANE_CLANG_TARGET MATCHES "-linux-")
  set(CMAKE_SYSTEM_NAME Linux)
else()
  set(CMAKE_SYSTEM_NAME Windows)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KELVANE_CLANG_TARGET KELVANE_CLANG_CL KELVANE_CLANG)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
if(KELVANE_CLANG_TARGET MATCHES "-msvc$")
  set(CMAKE_C_COMPILER ${KELVANE_CLANG_CL})
  set(CMAKE_CXX_COMPILER ${KELVANE_CLANG_CL})
  set(CMAKE_LINKER lld-link-19)
  set(CMAKE_AR /usr/lib/llvm-19/bin/llvm-lib)
  set(CMAKE_RC_COMPILER /usr/lib/llvm-19/bin/llvm-rc)
  set(CMAKE_MT /usr/lib/llvm-19/bin/llvm-mt)
else()
  set(CMAKE_C_COMPILER ${KELVANE_CLANG})
  set(CMAKE_CXX_COMPILER ${KELVANE_CLANG})
  set(CMAKE_AR /usr/lib/llvm-19/bin/llvm-ar)
  set(CMAKE_RC_COMPILER /usr/lib/llvm-19/bin/llvm-windres)
endif()
set(CMAKE_C_COMPILER_TARGET ${KELVANE_CLANG_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${KELVANE_CLANG_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
