# Installs the build BUILD_DIR into STAGE_DIR/NAME and zips that folder as ZIP.
# Beside the ZIP, to be published with it: ZIP.sha256, the archive's own
# SHA-256 in sha256sum's format (checked before unzipping), and a copy of the
# package's SHA256SUMS. The archive is made:
# files only, in sorted order, every file time set to DATE (midnight UTC),
# no extra fields (owner, access and change times), and the permissions that
# install() sets, so that two runs on the same build give the same bytes.
#   cmake -DBUILD_DIR=... -DSTAGE_DIR=... -DNAME=... -DDATE=YYYY-MM-DD -DZIP=... -P MakePackage.cmake
foreach(var BUILD_DIR STAGE_DIR NAME DATE ZIP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "MakePackage.cmake needs -D${var}=...")
  endif()
endforeach()
find_program(KELVANE_ZIP zip REQUIRED)
find_program(KELVANE_TOUCH touch REQUIRED)

file(REMOVE_RECURSE ${STAGE_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${STAGE_DIR}/${NAME}
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

file(GLOB_RECURSE files RELATIVE ${STAGE_DIR} ${STAGE_DIR}/${NAME}/*)
list(SORT files)
string(REPLACE ";" "\n" listing "${files}")
file(WRITE ${STAGE_DIR}/files.txt "${listing}\n")
file(REMOVE ${ZIP})
# A zip keeps local times: TZ=UTC makes them the same everywhere.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${KELVANE_TOUCH} -d "${DATE} 00:00:00" ${files}
  WORKING_DIRECTORY ${STAGE_DIR}
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${KELVANE_ZIP} -X -D -q -9 ${ZIP} -@
  INPUT_FILE ${STAGE_DIR}/files.txt
  WORKING_DIRECTORY ${STAGE_DIR}
  COMMAND_ERROR_IS_FATAL ANY)
get_filename_component(zip_dir ${ZIP} DIRECTORY)
get_filename_component(zip_name ${ZIP} NAME)
file(COPY_FILE ${STAGE_DIR}/${NAME}/SHA256SUMS ${zip_dir}/SHA256SUMS)
file(SHA256 ${ZIP} sum)
file(WRITE ${ZIP}.sha256 "${sum}  ${zip_name}\n")
list(LENGTH files count)
message(STATUS "${ZIP}: ${count} files, sha256 ${sum} (also in ${zip_name}.sha256)")
