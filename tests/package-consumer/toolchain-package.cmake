# The test bed's MinGW toolchain for KELVANE_MINGW_ARCH, with packages also
# searched outside the MinGW sysroot: the unzipped package lies elsewhere.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/mingw-w64-${KELVANE_MINGW_ARCH}.cmake)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KELVANE_MINGW_ARCH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
