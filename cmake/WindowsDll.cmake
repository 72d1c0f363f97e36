# KelvaneOpenGL.dll as shipped, built by clang and lld (cmake/llvm-mingw.cmake):
# - PE32, cdecl exports named by the .def file, a version resource;
# - no MinGW start-up code: DllMain is the entry point and nothing else of
#   the MinGW-w64 runtime is linked, so the DLL imports from KERNEL32.dll,
#   OPENGL32.dll and msvcrt.dll only the functions its own code calls (no
#   runtime pseudo-relocations, no unwinder registration, no TLS callbacks,
#   no atexit table);
# - a CodeView PDB that the DLL names without a path, with SHA-256 source
#   checksums, and a timestamp derived from the content: two builds in any
#   two folders are byte-identical; no DWARF section and no COFF symbol or
#   string table in the DLL itself;
# - DYNAMIC_BASE, NX_COMPAT, on x86 a SafeSEH table that lists the image's
#   one SEH handler, the log-sink frame's (src/image/sink_frame_i386.S),
#   and CET shadow-stack compatible (/cetcompat: the DLL returns only to its
#   callers, never by a rewritten return address);
# - Control Flow Guard and stack protection, with the load configuration,
#   guard pointers, stack guard and its failure handler that a C runtime
#   would bring defined by the DLL itself (src/image/); the stack guard is
#   the load configuration's security cookie, which the loader seeds;
# - the PE checksum written (/release), as signing tools compute it: a
#   signature removed again gives back the same bytes;
# - an import library made by llvm-dlltool from the .def, which MSVC-style
#   linkers accept under SafeSEH.
# The 64-bit test bed's copy differs only where the architecture does: the
# entry point's name is not decorated, x64 has table-based exception
# handling instead of SafeSEH, high-entropy ASLR, its own load config
# layout, and the import library is for x86-64.
enable_language(ASM)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(KELVANE_ENTRY _DllMain@12)
  # A SafeSEH table: the sink frame's handler is the image's only one.
  set(KELVANE_SEH_OPTION -Wl,-Xlink=/safeseh)
  set(KELVANE_LOAD_CONFIG src/image/load_config_i386.S)
  set(KELVANE_SINK_FRAME src/image/sink_frame_i386.S)
  set(KELVANE_DLLTOOL_MACHINE i386)
  # x86 unwinds by the chain of registered handlers, not by tables: the one
  # frame that must know of an unwind registers itself (sink_frame_i386.S),
  # and tables would only add bytes.
  set(KELVANE_UNWIND_OPTIONS -fno-asynchronous-unwind-tables -fno-unwind-tables)
else()
  set(KELVANE_ENTRY DllMain)
  # Bottom-up ASLR over the whole 64-bit address space.
  set(KELVANE_SEH_OPTION -Wl,--high-entropy-va)
  set(KELVANE_LOAD_CONFIG src/image/load_config_x86_64.S)
  set(KELVANE_SINK_FRAME src/image/sink_frame_x86_64.S)
  set(KELVANE_DLLTOOL_MACHINE i386:x86-64)
  # x64 unwinds only by .pdata/.xdata: a host's longjmp, exception or stack
  # walk through the DLL's frames needs them for every function.
  # A leaf function that keeps no frame gets no entry from clang; with a
  # frame pointer every function has a prologue and so an entry too.
  set(KELVANE_UNWIND_OPTIONS -funwind-tables -fasynchronous-unwind-tables -fno-omit-frame-pointer)
endif()

# A sub-build folder first configured with another clang keeps that one in
# its cache; say so plainly instead of failing on the first unknown option.
string(REGEX MATCH "^[0-9]+" kelvane_clang_major "${CMAKE_CXX_COMPILER_VERSION}")
if(NOT kelvane_clang_major STREQUAL KELVANE_LLVM_VERSION)
  message(FATAL_ERROR "${PROJECT_BINARY_DIR} was configured with clang ${CMAKE_CXX_COMPILER_VERSION}; "
    "the DLL needs clang ${KELVANE_LLVM_VERSION}. Delete this folder (and KelvaneOpenGL-prefix "
    "beside it) and build again.")
endif()
find_program(KELVANE_DLLTOOL NAMES llvm-dlltool-${KELVANE_LLVM_VERSION} REQUIRED)

# Only what the code names: no gdi32, user32 and the rest that CMake links by
# default for Windows.
set(CMAKE_C_STANDARD_LIBRARIES "")
set(CMAKE_CXX_STANDARD_LIBRARIES "")
# Include folders on the command line, where the compiler launcher below
# can make them relative, not in a response file.
set(CMAKE_CXX_USE_RESPONSE_FILE_FOR_INCLUDES 0)
set(KELVANE_DEF ${PROJECT_SOURCE_DIR}/include/KelvaneOpenGL.def)
configure_file(src/image/version.rc.in ${PROJECT_BINARY_DIR}/KelvaneOpenGL_version.rc @ONLY)
# The .def goes beside the DLL and its import library.
configure_file(${KELVANE_DEF} ${PROJECT_BINARY_DIR}/KelvaneOpenGL.def COPYONLY)

add_library(KelvaneOpenGL SHARED
  ${KELVANE_SOURCES}
  src/exports/dllmain.cpp
  src/image/stack_guard.cpp
  ${KELVANE_LOAD_CONFIG}
  ${KELVANE_SINK_FRAME}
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
# Control Flow Guard: a check before every indirect call and a table of the
# functions whose address is taken (link: --guard-cf). Stack protection: a
# guard value checked on return by every function with a buffer or an
# address-taken local (src/image/stack_guard.cpp).
set(KELVANE_HARDENING_OPTIONS -mguard=cf -fstack-protector-strong)
target_compile_options(KelvaneOpenGL PRIVATE
  $<$<COMPILE_LANGUAGE:CXX>:${KELVANE_WARNINGS} -Werror -O2 -fno-exceptions -fno-rtti
    ${KELVANE_UNWIND_OPTIONS} ${KELVANE_HARDENING_OPTIONS}
    -gcodeview -g -gno-column-info -ffile-compilation-dir=.
    # No compiler path and command line in the PDB (they name the
    # toolchain's folders), and the toolchain's headers under fixed names
    # that do not depend on where and which version of it is installed.
    -gno-codeview-command-line
    -fdebug-prefix-map=${KELVANE_MINGW_GCC_DIR}=mingw-w64-gcc
    -fdebug-prefix-map=${KELVANE_MINGW_SYSROOT}=mingw-w64
    # Source checksums in the PDB: SHA-256, not clang's default MD5 (a
    # binary analyzer requires it; the GNU driver has no spelling for it).
    -Xclang -gsrc-hash=sha256>)
# Compiled from the source tree with relative paths, so that the debug
# information and the command line that CodeView records name no folder of
# this machine.
# The assembly files get no debug information and so record no path.
set_target_properties(KelvaneOpenGL PROPERTIES CXX_COMPILER_LAUNCHER
  "bash;${PROJECT_SOURCE_DIR}/cmake/compile-in-source-tree.sh;${PROJECT_SOURCE_DIR}")
# On x86 a SafeSEH table is written only when every object of the image says
# it is SafeSEH-aware, and MinGW-w64's import libraries do not: the DLL links
# its own there, made by llvm-dlltool from src/image/imports/, which list all
# it may import. They are found first by their names in the folder
# `imports` (relative, as the PDB records the link's command line).
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(kelvane_import_libs)
  foreach(dll kernel32 opengl32 msvcrt)
    set(def ${PROJECT_SOURCE_DIR}/src/image/imports/${dll}.def)
    set(lib ${PROJECT_BINARY_DIR}/imports/lib${dll}.a)
    add_custom_command(OUTPUT ${lib}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/imports
      COMMAND ${KELVANE_DLLTOOL} -m i386 -k -d ${def} -l ${lib}
      DEPENDS ${def} VERBATIM)
    list(APPEND kelvane_import_libs ${lib})
  endforeach()
  add_custom_target(KelvaneOpenGL-imports DEPENDS ${kelvane_import_libs})
  set(KELVANE_IMPORT_LINK_OPTIONS -Limports)
endif()
set(KELVANE_DLL_LINK_OPTIONS
  -nostdlib -Wl,--entry=${KELVANE_ENTRY}
  -Wl,--disable-auto-import -Wl,--disable-runtime-pseudo-reloc
  -Wl,--dynamicbase -Wl,--nxcompat ${KELVANE_SEH_OPTION} -Wl,--guard-cf
  # CET shadow-stack compatible (the extended DLL characteristics).
  -Wl,-Xlink=/cetcompat
  # The optional header's CheckSum, which signing tools fill in as well.
  -Wl,-Xlink=/release ${KELVANE_IMPORT_LINK_OPTIONS})
target_link_options(KelvaneOpenGL PRIVATE
  ${KELVANE_DLL_LINK_OPTIONS}
  # Relative to the build folder, which /pdbsourcepath then hides from the
  # PDB's own record of the link.
  -Wl,--pdb=KelvaneOpenGL.pdb -Wl,-Xlink=/pdbsourcepath:.
  -Wl,-Xlink=/pdbaltpath:%_PDB% -Wl,-Xlink=/Brepro
  # The PDB holds the debug information: keep the DWARF call-frame data
  # that clang writes beside CodeView on x86 (.debug_frame) out of the DLL,
  # and with it the COFF string table that would name that section.
  -Wl,-Xlink=/debug:nodwarf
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

# Test build only, never packaged: the shipped DLL's objects and one more
# export with a deliberate stack buffer overrun (tests/host/hardening), as
# overrun/KelvaneOpenGL.dll. (Not an object library shared by both: the link
# would then name the objects by absolute paths, which the PDB records.)
add_library(KelvaneOpenGL-overrun SHARED
  $<TARGET_OBJECTS:KelvaneOpenGL>
  tests/host/hardening/overrun_export.cpp)
set_target_properties(KelvaneOpenGL-overrun PROPERTIES
  PREFIX "" OUTPUT_NAME KelvaneOpenGL
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/overrun
  ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/overrun/lld-implib)
target_include_directories(KelvaneOpenGL-overrun PRIVATE include src)
target_compile_definitions(KelvaneOpenGL-overrun PRIVATE KELVANE_OPENGL_BUILD UNICODE _UNICODE)
target_compile_options(KelvaneOpenGL-overrun PRIVATE
  ${KELVANE_WARNINGS} -Werror -O2 -fno-exceptions -fno-rtti
  ${KELVANE_UNWIND_OPTIONS} ${KELVANE_HARDENING_OPTIONS})
target_link_options(KelvaneOpenGL-overrun PRIVATE ${KELVANE_DLL_LINK_OPTIONS} KelvaneOpenGL.def)
set_target_properties(KelvaneOpenGL-overrun PROPERTIES LINK_DEPENDS ${PROJECT_BINARY_DIR}/KelvaneOpenGL.def)
target_link_libraries(KelvaneOpenGL-overrun PRIVATE opengl32 msvcrt kernel32 gcc)
if(TARGET KelvaneOpenGL-imports)
  add_dependencies(KelvaneOpenGL KelvaneOpenGL-imports)
  add_dependencies(KelvaneOpenGL-overrun KelvaneOpenGL-imports)
endif()
