# The windows-x86 build (and windows-x64, the same for the 64-bit test bed): the shipped KelvaneOpenGL.dll comes from a sub-build
# with LLVM (cmake/WindowsDll.cmake, cmake/llvm-mingw.cmake), while the
# hosts and the GoogleTest test bed stay on MinGW gcc with the posix thread
# model that GoogleTest needs. The DLL, its PDB, import library and .def are
# copied beside the hosts, into this build's folder.
#
# The same sources are also compiled here by MinGW gcc with -Werror, so
# that they keep building warning-free with it; those objects are not linked.
include(ExternalProject)

set(KELVANE_DLL_BUILD ${PROJECT_BINARY_DIR}/dll-llvm)
set(KELVANE_DLL ${PROJECT_BINARY_DIR}/KelvaneOpenGL.dll)
set(KELVANE_PDB ${PROJECT_BINARY_DIR}/KelvaneOpenGL.pdb)
set(KELVANE_IMPLIB ${PROJECT_BINARY_DIR}/KelvaneOpenGL.lib)
set(KELVANE_DLL_DEF ${PROJECT_BINARY_DIR}/KelvaneOpenGL.def)
set(KELVANE_LLVM_TOOLCHAIN ${PROJECT_SOURCE_DIR}/cmake/llvm-mingw.cmake)

ExternalProject_Add(KelvaneOpenGL
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${KELVANE_DLL_BUILD}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${KELVANE_LLVM_TOOLCHAIN}
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DKELVANE_DLL_ONLY=ON
    -DKELVANE_MINGW_ARCH=${CMAKE_SYSTEM_PROCESSOR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy_if_different
    ${KELVANE_DLL_BUILD}/KelvaneOpenGL.dll ${KELVANE_DLL_BUILD}/KelvaneOpenGL.pdb
    ${KELVANE_DLL_BUILD}/KelvaneOpenGL.lib ${KELVANE_DLL_BUILD}/KelvaneOpenGL.def
    ${PROJECT_BINARY_DIR}
  BUILD_BYPRODUCTS ${KELVANE_DLL} ${KELVANE_PDB} ${KELVANE_IMPLIB} ${KELVANE_DLL_DEF})

add_library(KelvaneOpenGL-gcc-check OBJECT ${KELVANE_SOURCES} src/companion/dllmain.cpp)
target_include_directories(KelvaneOpenGL-gcc-check PRIVATE include src)
target_compile_definitions(KelvaneOpenGL-gcc-check PRIVATE KELVANE_OPENGL_BUILD UNICODE _UNICODE)
target_compile_options(KelvaneOpenGL-gcc-check PRIVATE
  ${KELVANE_WARNINGS} -Werror -O2 -fno-exceptions -fno-rtti)

# The release is the 32-bit DLL; the 64-bit build is a test bed only.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  include(cmake/Package.cmake)
endif()
