# KelvaneOpenGL.dll as shipped, built by clang and lld (cmake/llvm-mingw.cmake):
# - PE32, cdecl exports named by the .def file, a version resource;
# - no MinGW start-up code: DllMain is the entry point and nothing else of
#   the MinGW-w64 runtime is linked, so the DLL imports from KERNEL32.dll,
#   OPENGL32.dll and msvcrt.dll only the functions its own code calls (no
#   runtime pseudo-relocations, no unwinder registration, no TLS callbacks,
#   no atexit table);
# - a CodeView PDB that the DLL names without a path, and a timestamp derived
#   from the content: two builds in any two folders are byte-identical;
# - DYNAMIC_BASE, NX_COMPAT and NO_SEH (the code installs no SEH handler);
# - an import library made by llvm-dlltool from the .def, which MSVC-style
#   linkers accept under SafeSEH.
# The 64-bit test bed's copy differs only where the architecture does: the
# entry point's name is not decorated, x64 has table-based exception
# handling instead of SafeSEH, and the import library is for x86-64.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(KELVANE_ENTRY _DllMain@12)
  set(KELVANE_SEH_OPTION -Wl,--no-seh)
  set(KELVANE_DLLTOOL_MACHINE i386)
  # x86 unwinds by frame chains and registered handlers, none of which the
  # DLL has: tables would only add bytes.
  set(KELVANE_UNWIND_OPTIONS -fno-asynchronous-unwind-tables -fno-unwind-tables)
else()
  set(KELVANE_ENTRY DllMain)
  set(KELVANE_SEH_OPTION)
  set(KELVANE_DLLTOOL_MACHINE i386:x86-64)
  # x64 unwinds only by .pdata/.xdata: a host's longjmp, exception or stack
  # walk through the DLL's frames needs them for every function.
  set(KELVANE_UNWIND_OPTIONS -funwind-tables -fasynchronous-unwind-tables)
endif()
find_program(KELVANE_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool REQUIRED)

# Only what the code names: no gdi32, user32 and the rest that CMake links by
# default for Windows.
set(CMAKE_C_STANDARD_LIBRARIES "")
set(CMAKE_CXX_STANDARD_LIBRARIES "")
# Include folders on the command line, where the compiler launcher below
# can make them relative, not in a response file.
set(CMAKE_CXX_USE_RESPONSE_FILE_FOR_INCLUDES 0)
set(KELVANE_DEF ${PROJECT_SOURCE_DIR}/include/KelvaneOpenGL.def)
configure_file(src/companion/version.rc.in ${PROJECT_BINARY_DIR}/KelvaneOpenGL_version.rc @ONLY)
# The .def goes beside the DLL and its import library.
configure_file(${KELVANE_DEF} ${PROJECT_BINARY_DIR}/KelvaneOpenGL.def COPYONLY)

add_library(KelvaneOpenGL SHARED
  ${KELVANE_SOURCES}
  src/companion/dllmain.cpp
  ${PROJECT_BINARY_DIR}/KelvaneOpenGL_version.rc)
set_target_properties(KelvaneOpenGL PROPERTIES
  PREFIX ""
  OUTPUT_NAME KelvaneOpenGL
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
  # lld's own import library is not shipped; llvm-dlltool writes the .lib.
  ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lld-implib)
target_include_directories(KelvaneOpenGL PRIVATE include src)
target_compile_definitions(KelvaneOpenGL PRIVATE
  KELVANE_OPENGL_BUILD UNICODE _UNICODE)
target_compile_options(KelvaneOpenGL PRIVATE
  ${KELVANE_WARNINGS} -Werror -O2 -fno-exceptions -fno-rtti ${KELVANE_UNWIND_OPTIONS}
  -gcodeview -g -gno-column-info -ffile-compilation-dir=.)
# Compiled from the source tree with relative paths, so that the debug
# information and the command line that CodeView records name no folder of
# this machine.
set_target_properties(KelvaneOpenGL PROPERTIES CXX_COMPILER_LAUNCHER
  "bash;${PROJECT_SOURCE_DIR}/cmake/compile-in-source-tree.sh;${PROJECT_SOURCE_DIR}")
target_link_options(KelvaneOpenGL PRIVATE
  -nostdlib -Wl,--entry=${KELVANE_ENTRY}
  -Wl,--disable-auto-import -Wl,--disable-runtime-pseudo-reloc
  -Wl,--dynamicbase -Wl,--nxcompat ${KELVANE_SEH_OPTION}
  # Relative to the build folder, which /pdbsourcepath then hides from the
  # PDB's own record of the link.
  -Wl,--pdb=KelvaneOpenGL.pdb -Wl,-Xlink=/pdbsourcepath:.
  -Wl,-Xlink=/pdbaltpath:%_PDB% -Wl,-Xlink=/Brepro
  # Where every input section went; the artifact tests read it.
  -Wl,--Map=KelvaneOpenGL.map
  # The copy beside the DLL, by a name relative to the build folder: the
  # PDB records the link's command line too.
  KelvaneOpenGL.def)
set_target_properties(KelvaneOpenGL PROPERTIES LINK_DEPENDS ${PROJECT_BINARY_DIR}/KelvaneOpenGL.def)
# Import libraries only, and libgcc for any helper the compiler calls itself.
target_link_libraries(KelvaneOpenGL PRIVATE opengl32 msvcrt kernel32 gcc)
add_custom_command(TARGET KelvaneOpenGL POST_BUILD
  COMMAND ${KELVANE_DLLTOOL} -m ${KELVANE_DLLTOOL_MACHINE} -d ${KELVANE_DEF} -l ${PROJECT_BINARY_DIR}/KelvaneOpenGL.lib
  COMMENT "Import library KelvaneOpenGL.lib (llvm-dlltool)"
  VERBATIM)
