# CMake package of KelvaneOpenGL: find_package(KelvaneOpenGL 3.2 CONFIG REQUIRED)
# with CMAKE_PREFIX_PATH at the package's top folder gives the imported
# target KelvaneOpenGL::KelvaneOpenGL: the DLL of the consumer's architecture
# (by CMAKE_SIZEOF_VOID_P), its import library, the header's folder, and
# KELVANE_OPENGL_DLLIMPORT, so that calls go through the import table.
# $<TARGET_RUNTIME_DLLS:app> lists the DLL for copying beside app.
cmake_minimum_required(VERSION 3.21)

get_filename_component(_kelvane_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_kelvane_arch x64)
elseif(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(_kelvane_arch x86)
else()
  set(${CMAKE_FIND_PACKAGE_NAME}_FOUND FALSE)
  set(${CMAKE_FIND_PACKAGE_NAME}_NOT_FOUND_MESSAGE
    "KelvaneOpenGL is for 32-bit and 64-bit Windows; CMAKE_SIZEOF_VOID_P is '${CMAKE_SIZEOF_VOID_P}' (no C or C++ language enabled?)")
  return()
endif()

if(NOT TARGET KelvaneOpenGL::KelvaneOpenGL)
  add_library(KelvaneOpenGL::KelvaneOpenGL SHARED IMPORTED)
  set_target_properties(KelvaneOpenGL::KelvaneOpenGL PROPERTIES
    IMPORTED_LOCATION "${_kelvane_root}/redist/${_kelvane_arch}/KelvaneOpenGL.dll"
    IMPORTED_IMPLIB "${_kelvane_root}/sdk/lib/${_kelvane_arch}/KelvaneOpenGL.lib"
    INTERFACE_INCLUDE_DIRECTORIES "${_kelvane_root}/sdk/include"
    INTERFACE_COMPILE_DEFINITIONS KELVANE_OPENGL_DLLIMPORT)
endif()
set(KelvaneOpenGL_ARCHITECTURE ${_kelvane_arch})
foreach(_kelvane_file redist/${_kelvane_arch}/KelvaneOpenGL.dll sdk/lib/${_kelvane_arch}/KelvaneOpenGL.lib
        sdk/include/KelvaneOpenGL.h)
  if(NOT EXISTS "${_kelvane_root}/${_kelvane_file}")
    set(${CMAKE_FIND_PACKAGE_NAME}_FOUND FALSE)
    set(${CMAKE_FIND_PACKAGE_NAME}_NOT_FOUND_MESSAGE "the package lacks ${_kelvane_file}")
  endif()
endforeach()
unset(_kelvane_file)
unset(_kelvane_arch)
unset(_kelvane_root)
