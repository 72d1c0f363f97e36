# Installs the build BUILD_DIR into STAGE_DIR/NAME and zips that folder as ZIP:
# files only, in sorted order, every file time set to DATE (midnight UTC),
# and permissions as install() sets them, so that two runs on the same
# build give the same bytes.
#   cmake -DBUILD_DIR=... -DSTAGE_DIR=... -DNAME=... -DDATE=YYYY-MM-DD -DZIP=... -P MakePackage.cmake
foreach(var BUILD_DIR STAGE_DIR NAME DATE ZIP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "MakePackage.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${STAGE_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${STAGE_DIR}/${NAME}
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

file(GLOB_RECURSE files RELATIVE ${STAGE_DIR} ${STAGE_DIR}/${NAME}/*)
list(SORT files)
file(REMOVE ${ZIP})
# The zip's DOS times are local times: TZ fixes them as well.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
          ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip "--mtime=${DATE} 00:00:00 UTC" -- ${files}
  WORKING_DIRECTORY ${STAGE_DIR}
  COMMAND_ERROR_IS_FATAL ANY)
list(LENGTH files count)
file(SHA256 ${ZIP} sum)
message(STATUS "${ZIP}: ${count} files, sha256 ${sum}")
