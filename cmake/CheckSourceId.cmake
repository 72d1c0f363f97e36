# Fails when the source commit that CMake took at configure time (EXPECTED)
# is no longer that of the tree in SOURCE_DIR: a package must not name a
# commit its files were not built from. With GIVEN (KELVANE_SOURCE_ID set by
# hand) there is nothing to check.
#   cmake -DSOURCE_DIR=... -DEXPECTED=... [-DGIVEN=...] -P CheckSourceId.cmake
if(GIVEN)
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/SourceCommit.cmake)
kelvane_source_commit(${SOURCE_DIR} now)
if(NOT now STREQUAL EXPECTED)
  message(FATAL_ERROR "The sources are now at ${now}, the build was configured at ${EXPECTED}: "
    "configure again (cmake --preset windows-x86) and rebuild before packaging.")
endif()
message(STATUS "Source commit ${now}")
