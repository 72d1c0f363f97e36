# KELVANE_SOURCE_COMMIT: the commit the sources were taken from, for the
# DLL's version resource and the package's SOURCE file.
# - KELVANE_SOURCE_ID given (a build from an exported source tree, or a
#   sub-build that must agree with its parent): that text as it is;
# - a git checkout without changes to tracked files: the full commit ID;
# - a git checkout with such changes: the commit ID followed by "-dirty",
#   so that no build can pass for the commit it was not;
# - no git checkout and no KELVANE_SOURCE_ID: "unknown".
# It is taken when CMake configures; a commit, checkout or staged change
# configures again. The target kelvane-package checks it once more.
set(KELVANE_SOURCE_ID "" CACHE STRING "Commit ID of the sources where they are no git checkout")

include(${CMAKE_CURRENT_LIST_DIR}/SourceCommit.cmake)

if(KELVANE_SOURCE_ID)
  set(KELVANE_SOURCE_COMMIT ${KELVANE_SOURCE_ID})
else()
  kelvane_source_commit(${PROJECT_SOURCE_DIR} KELVANE_SOURCE_COMMIT)
  if(KELVANE_GIT AND NOT KELVANE_SOURCE_COMMIT STREQUAL unknown)
    foreach(what HEAD index)
      execute_process(COMMAND ${KELVANE_GIT} -C ${PROJECT_SOURCE_DIR} rev-parse --path-format=absolute --git-path ${what}
        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(EXISTS "${path}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
      endif()
    endforeach()
    # The branch HEAD names moves with every commit.
    execute_process(COMMAND ${KELVANE_GIT} -C ${PROJECT_SOURCE_DIR} symbolic-ref --quiet HEAD
      OUTPUT_VARIABLE ref OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE ref_result ERROR_QUIET)
    if(ref_result EQUAL 0)
      execute_process(COMMAND ${KELVANE_GIT} -C ${PROJECT_SOURCE_DIR} rev-parse --path-format=absolute --git-path ${ref}
        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(EXISTS "${path}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
      endif()
    endif()
  endif()
endif()
if(NOT KELVANE_SOURCE_COMMIT MATCHES "^[A-Za-z0-9._-]+$")
  message(FATAL_ERROR "KELVANE_SOURCE_ID '${KELVANE_SOURCE_COMMIT}': letters, digits, '.', '_' and '-' only")
endif()
