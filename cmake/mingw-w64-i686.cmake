# Cross toolchain of the windows-x86 preset: 32-bit Windows with MinGW-w64
# gcc, for the test host, the demo, the benchmark and the gcc compile check
# of the DLL's sources. The shipped DLL is built by cmake/llvm-mingw.cmake.
set(KELVANE_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
