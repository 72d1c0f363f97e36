# KelvaneOpenGL.dll: PE32, cdecl exports named by the .def file, a version
# resource, and a statically linked runtime so that it imports only
# KERNEL32.dll, OPENGL32.dll and the C runtime. Builds are reproducible: no
# link timestamp, no build paths in the image.

set(KELVANE_DEF ${PROJECT_SOURCE_DIR}/include/KelvaneOpenGL.def)
configure_file(src/companion/version.rc.in ${PROJECT_BINARY_DIR}/KelvaneOpenGL_version.rc @ONLY)
# The .def goes beside the DLL and its import library.
configure_file(${KELVANE_DEF} ${PROJECT_BINARY_DIR}/KelvaneOpenGL.def COPYONLY)

add_library(KelvaneOpenGL SHARED
  ${KELVANE_SOURCES}
  src/companion/dllmain.cpp
  ${PROJECT_BINARY_DIR}/KelvaneOpenGL_version.rc
  ${KELVANE_DEF})
set_target_properties(KelvaneOpenGL PROPERTIES
  PREFIX ""
  OUTPUT_NAME KelvaneOpenGL
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
  ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
  IMPORT_PREFIX ""
  IMPORT_SUFFIX ".lib")
target_include_directories(KelvaneOpenGL PRIVATE include src)
target_compile_definitions(KelvaneOpenGL PRIVATE KELVANE_OPENGL_BUILD UNICODE _UNICODE)
target_compile_options(KelvaneOpenGL PRIVATE
  ${KELVANE_WARNINGS} -O2 -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
target_link_options(KelvaneOpenGL PRIVATE
  -static -static-libgcc -static-libstdc++ -s
  -Wl,--no-insert-timestamp -Wl,--enable-stdcall-fixup -Wl,--kill-at)
target_link_libraries(KelvaneOpenGL PRIVATE opengl32)
