# CMake package of KelvaneOpenGL: find_package(KelvaneOpenGL 3.2 CONFIG REQUIRED)
# with CMAKE_PREFIX_PATH at the package's top folder gives the imported
# target KelvaneOpenGL::KelvaneOpenGL: the DLL of the consumer's architecture,
# its import library, the header's folder, and KELVANE_OPENGL_DLLIMPORT=1, so
# that calls go through the import table. $<TARGET_RUNTIME_DLLS:app> (CMake
# 3.21 or later) lists the DLL for copying beside app.
#
# Only x86 and x64 Windows are shipped. Any other target (ARM64, ARM64EC,
# 32-bit ARM, a system other than Windows) is refused here, at configure
# time, as not found: an ARM64 game would otherwise link against the x64
# import library and ship a DLL it cannot load. The pointer size alone cannot
# tell (ARM64 and x64 both have 8), so the architecture is the compiler's:
# - CMAKE_<LANG>_COMPILER_ARCHITECTURE_ID wherever CMake records it: MSVC and
#   clang-cl, and so every Visual Studio generator (X86, x64, ARM64, ARM64EC,
#   ARMV7...), and from CMake 4.1 on every compiler (i686, x86_64, aarch64...);
# - otherwise (MinGW gcc or clang before CMake 4.1) the target the compiler
#   names with -dumpmachine, or CMAKE_SYSTEM_PROCESSOR if it names none.
# Within the x86 family the pointer size then picks x86 or x64.
#
# The caller's settings stay as they were: no cmake_minimum_required (it
# would raise the caller's CMAKE_MINIMUM_REQUIRED_VERSION), and the policies
# set here are popped at the end. No return() may come before that.
cmake_policy(PUSH)
cmake_policy(VERSION 3.10)

get_property(_kelvane_languages GLOBAL PROPERTY ENABLED_LANGUAGES)
set(_kelvane_lang "")
set(_kelvane_targets "")
set(_kelvane_source "")
foreach(_kelvane_candidate CXX C)
  if(_kelvane_candidate IN_LIST _kelvane_languages)
    set(_kelvane_lang ${_kelvane_candidate})
    if(CMAKE_${_kelvane_candidate}_COMPILER_ARCHITECTURE_ID)
      list(APPEND _kelvane_targets ${CMAKE_${_kelvane_candidate}_COMPILER_ARCHITECTURE_ID})
      set(_kelvane_source CMAKE_${_kelvane_candidate}_COMPILER_ARCHITECTURE_ID)
    endif()
  endif()
endforeach()
if(_kelvane_lang AND NOT _kelvane_targets)
  set(_kelvane_dumpmachine ${CMAKE_${_kelvane_lang}_COMPILER})
  if(CMAKE_${_kelvane_lang}_COMPILER_ID MATCHES "Clang" AND CMAKE_${_kelvane_lang}_COMPILER_TARGET)
    list(APPEND _kelvane_dumpmachine --target=${CMAKE_${_kelvane_lang}_COMPILER_TARGET})
  endif()
  execute_process(COMMAND ${_kelvane_dumpmachine} -dumpmachine RESULT_VARIABLE _kelvane_result
    OUTPUT_VARIABLE _kelvane_triple ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(_kelvane_result EQUAL 0 AND _kelvane_triple MATCHES "^([^-]+)-")
    set(_kelvane_targets ${CMAKE_MATCH_1})
    set(_kelvane_source "the compiler's target ${_kelvane_triple}")
  elseif(CMAKE_SYSTEM_PROCESSOR)
    set(_kelvane_targets ${CMAKE_SYSTEM_PROCESSOR})
    set(_kelvane_source CMAKE_SYSTEM_PROCESSOR)
  endif()
endif()

set(_kelvane_arch "")
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(_kelvane_refusal "this project targets '${CMAKE_SYSTEM_NAME}'")
elseif(NOT _kelvane_lang)
  set(_kelvane_refusal "this project enables neither C nor C++, so its architecture is unknown")
elseif(NOT _kelvane_targets)
  set(_kelvane_refusal "the architecture of ${CMAKE_${_kelvane_lang}_COMPILER} is unknown")
else()
  set(_kelvane_refusal "")
  list(REMOVE_DUPLICATES _kelvane_targets)
  string(REPLACE ";" ", " _kelvane_named "${_kelvane_targets}")
  foreach(_kelvane_target ${_kelvane_targets})
    string(TOLOWER "${_kelvane_target}" _kelvane_target)
    if(NOT _kelvane_target MATCHES "^(x86|i[3-6]86|x64|x86_64|amd64)$")
      set(_kelvane_refusal "this project targets ${_kelvane_named} (${_kelvane_source})")
    endif()
  endforeach()
  if(NOT _kelvane_refusal)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set(_kelvane_arch x64)
    elseif(CMAKE_SIZEOF_VOID_P EQUAL 4)
      set(_kelvane_arch x86)
    else()
      set(_kelvane_refusal "CMAKE_SIZEOF_VOID_P is '${CMAKE_SIZEOF_VOID_P}'")
    endif()
  endif()
endif()

get_filename_component(_kelvane_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(_kelvane_problem "")
if(_kelvane_refusal)
  set(_kelvane_problem
    "KelvaneOpenGL ships for x86 (32-bit) and x64 (64-bit) Windows only; ${_kelvane_refusal}.")
else()
  foreach(_kelvane_file redist/${_kelvane_arch}/KelvaneOpenGL.dll
          sdk/lib/${_kelvane_arch}/KelvaneOpenGL.lib sdk/include/KelvaneOpenGL.h)
    if(NOT EXISTS "${_kelvane_root}/${_kelvane_file}")
      set(_kelvane_problem "the package lacks ${_kelvane_file}")
    endif()
  endforeach()
endif()
if(_kelvane_problem)
  set(${CMAKE_FIND_PACKAGE_NAME}_FOUND FALSE)
  set(${CMAKE_FIND_PACKAGE_NAME}_NOT_FOUND_MESSAGE "${_kelvane_problem}")
else()
  if(NOT TARGET KelvaneOpenGL::KelvaneOpenGL)
    add_library(KelvaneOpenGL::KelvaneOpenGL SHARED IMPORTED)
    set_target_properties(KelvaneOpenGL::KelvaneOpenGL PROPERTIES
      IMPORTED_LOCATION "${_kelvane_root}/redist/${_kelvane_arch}/KelvaneOpenGL.dll"
      IMPORTED_IMPLIB "${_kelvane_root}/sdk/lib/${_kelvane_arch}/KelvaneOpenGL.lib"
      INTERFACE_INCLUDE_DIRECTORIES "${_kelvane_root}/sdk/include"
      INTERFACE_COMPILE_DEFINITIONS KELVANE_OPENGL_DLLIMPORT=1)
  endif()
  set(KelvaneOpenGL_ARCHITECTURE ${_kelvane_arch})
endif()

foreach(_kelvane_var languages lang candidate targets source dumpmachine result triple
        arch refusal target named root file problem)
  unset(_kelvane_${_kelvane_var})
endforeach()
# Under the policies of CMake 3.10 a loop variable outlives its loop.
unset(_kelvane_var)
cmake_policy(POP)
