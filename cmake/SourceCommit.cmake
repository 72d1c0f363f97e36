# kelvane_source_commit(SOURCE_DIR OUT_VAR): the commit ID of the git
# checkout SOURCE_DIR, "-dirty" appended when tracked files differ from it,
# or "unknown" when SOURCE_DIR is not the top of a git checkout
# (cmake/SourceId.cmake says where it goes).
function(kelvane_source_commit source_dir out_var)
  find_program(KELVANE_GIT git NO_CMAKE_FIND_ROOT_PATH)
  set(id unknown)
  if(KELVANE_GIT)
    execute_process(COMMAND ${KELVANE_GIT} -C ${source_dir} rev-parse --verify --quiet HEAD
      OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE head_result ERROR_QUIET)
    execute_process(COMMAND ${KELVANE_GIT} -C ${source_dir} rev-parse --show-toplevel
      OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE top_result ERROR_QUIET)
    # Only a checkout whose top is this source tree: a copy of the sources
    # inside some other repository is not that repository's commit.
    if(head_result EQUAL 0 AND top_result EQUAL 0)
      file(REAL_PATH ${source_dir} real_source)
      file(REAL_PATH ${top} real_top)
      if(real_source STREQUAL real_top)
        execute_process(COMMAND ${KELVANE_GIT} -C ${source_dir} status --porcelain --untracked-files=no
          OUTPUT_VARIABLE changes RESULT_VARIABLE status_result ERROR_QUIET)
        set(id ${head})
        if(NOT status_result EQUAL 0 OR NOT changes STREQUAL "")
          string(APPEND id -dirty)
        endif()
      endif()
    endif()
  endif()
  set(${out_var} ${id} PARENT_SCOPE)
endfunction()
