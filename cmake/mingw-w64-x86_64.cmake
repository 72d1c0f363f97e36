# Cross toolchain of the windows-x64 preset: the test bed as 64-bit programs,
# for machines that cannot run 32-bit ones (README).
set(KELVANE_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
