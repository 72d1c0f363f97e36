# The companion's sources built for Linux against the stand-in platform
# (tests/standin): once with AddressSanitizer and UndefinedBehaviorSanitizer
# for the unit tests, once plain with debug information for instruction
# counts under callgrind.

set(KELVANE_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

function(kelvane_native_core name)
  cmake_parse_arguments(ARG "" "" "OPTIONS" ${ARGN})
  # Paths from the project root, so that any directory may call this.
  set(root ${PROJECT_SOURCE_DIR})
  list(TRANSFORM KELVANE_SOURCES PREPEND ${root}/ OUTPUT_VARIABLE sources)
  add_library(${name}_standin STATIC ${root}/tests/standin/platform_standin.cpp)
  target_include_directories(${name}_standin PUBLIC ${root}/tests/standin)
  target_compile_definitions(${name}_standin PUBLIC KELVANE_STANDIN_PLATFORM)
  target_compile_options(${name}_standin PRIVATE ${ARG_OPTIONS})

  # No exceptions of its own, but unwind tables in every function: a host's
  # sink may throw through the library's frames.
  # The sink frame unwinds by a cleanup here, which needs exceptions.
  set(sink_frame ${root}/src/image/sink_frame_itanium.cpp)
  set_source_files_properties(${sink_frame} PROPERTIES COMPILE_OPTIONS -fexceptions)
  add_library(${name} STATIC ${sources} ${sink_frame})
  target_include_directories(${name} PUBLIC ${root}/include ${root}/src)
  target_compile_options(${name} PRIVATE ${KELVANE_WARNINGS} -fno-exceptions -funwind-tables)
  target_compile_options(${name} PUBLIC ${ARG_OPTIONS})
  target_link_options(${name} PUBLIC ${ARG_OPTIONS})
  target_link_libraries(${name} PUBLIC ${name}_standin)
endfunction()

kelvane_native_core(kelvane_core OPTIONS ${KELVANE_SANITIZE})
kelvane_native_core(kelvane_core_plain OPTIONS -O2 -g)

add_executable(kelvane-instructions bench/native/instructions.cpp)
target_link_libraries(kelvane-instructions PRIVATE kelvane_core_plain)
