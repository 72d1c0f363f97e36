# The windows-x86 build (and windows-x64, the same for the 64-bit test bed):
# the shipped KelvaneOpenGL.dll comes from a sub-build with LLVM
# (cmake/WindowsDll.cmake, cmake/llvm-mingw.cmake), while the hosts and the
# GoogleTest test bed stay on MinGW gcc with the posix thread model that
# GoogleTest needs. The DLL, its PDB, import library and .def are copied
# beside the hosts, into this build's folder. The windows-x86 build also
# makes the x64 DLL in a second sub-build with the same options, into x64/.
#
# The same sources are also compiled here by MinGW gcc with -Werror, so
# that they keep building warning-free with it; those objects are not linked.
include(ExternalProject)

set(KELVANE_LLVM_TOOLCHAIN ${PROJECT_SOURCE_DIR}/cmake/llvm-mingw.cmake)

# Every step of the shipped files runs in an environment of its own, not
# the builder's (cmake/clean-env.sh).
set(KELVANE_CLEAN_ENV bash ${PROJECT_SOURCE_DIR}/cmake/clean-env.sh)

# kelvane_add_dll_build(TARGET ARCH OUT_DIR): the shipped DLL for ARCH (i686
# or x86_64) built in its own folder with the same options, its four files
# (DLL, PDB, import library, .def) copied into OUT_DIR. Every build of it
# gets this configuration's source commit, so that the DLLs agree.
function(kelvane_add_dll_build target arch out_dir)
  set(build_dir ${PROJECT_BINARY_DIR}/dll-llvm)
  if(NOT arch STREQUAL CMAKE_SYSTEM_PROCESSOR)
    set(build_dir ${PROJECT_BINARY_DIR}/dll-llvm-${arch})
  endif()
  # A Makefile build runs the sub-build as a recursive make, which shares
  # the parent's job slots.
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    set(build_tool $(MAKE))
  else()
    set(build_tool ${CMAKE_COMMAND} --build <BINARY_DIR>)
  endif()
  ExternalProject_Add(${target}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${build_dir}
    CONFIGURE_COMMAND ${KELVANE_CLEAN_ENV} ${CMAKE_COMMAND} -G ${CMAKE_GENERATOR}
      -DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
      -DCMAKE_TOOLCHAIN_FILE=${KELVANE_LLVM_TOOLCHAIN}
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DKELVANE_DLL_ONLY=ON
      -DKELVANE_MINGW_ARCH=${arch}
      -DKELVANE_SOURCE_ID=${KELVANE_SOURCE_COMMIT}
      -S <SOURCE_DIR> -B <BINARY_DIR>
    BUILD_COMMAND ${KELVANE_CLEAN_ENV} ${build_tool}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
      ${build_dir}/KelvaneOpenGL.dll ${build_dir}/KelvaneOpenGL.pdb
      ${build_dir}/KelvaneOpenGL.lib ${build_dir}/KelvaneOpenGL.def
      ${out_dir}
    BUILD_BYPRODUCTS ${out_dir}/KelvaneOpenGL.dll ${out_dir}/KelvaneOpenGL.pdb
      ${out_dir}/KelvaneOpenGL.lib ${out_dir}/KelvaneOpenGL.def)
endfunction()

# The DLL of this build's architecture, beside the hosts.
set(KELVANE_DLL_BUILD ${PROJECT_BINARY_DIR}/dll-llvm)
set(KELVANE_DLL ${PROJECT_BINARY_DIR}/KelvaneOpenGL.dll)
set(KELVANE_PDB ${PROJECT_BINARY_DIR}/KelvaneOpenGL.pdb)
set(KELVANE_IMPLIB ${PROJECT_BINARY_DIR}/KelvaneOpenGL.lib)
set(KELVANE_DLL_DEF ${PROJECT_BINARY_DIR}/KelvaneOpenGL.def)
kelvane_add_dll_build(KelvaneOpenGL ${CMAKE_SYSTEM_PROCESSOR} ${PROJECT_BINARY_DIR})

# The release build (windows-x86) makes the x64 DLL too, in x64/: both go
# into the package, and the artifact tests check both.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(KELVANE_X64_DIR ${PROJECT_BINARY_DIR}/x64)
  set(KELVANE_X64_DLL_BUILD ${PROJECT_BINARY_DIR}/dll-llvm-x86_64)
  kelvane_add_dll_build(KelvaneOpenGL-x64 x86_64 ${KELVANE_X64_DIR})
endif()

add_library(KelvaneOpenGL-gcc-check OBJECT ${KELVANE_SOURCES} src/exports/dllmain.cpp)
target_include_directories(KelvaneOpenGL-gcc-check PRIVATE include src)
target_compile_definitions(KelvaneOpenGL-gcc-check PRIVATE KELVANE_OPENGL_BUILD UNICODE _UNICODE)
target_compile_options(KelvaneOpenGL-gcc-check PRIVATE
  ${KELVANE_WARNINGS} -Werror -O2 -fno-exceptions -fno-rtti)

# The release is made by the 32-bit build, which has both DLLs.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  include(cmake/Package.cmake)
endif()
