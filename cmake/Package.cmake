# What a host team receives: `cmake --install` lays the release out the way
# it goes into the game's folder, and the target kelvane-package zips that
# layout reproducibly (cmake/MakePackage.cmake):
#
#   KelvaneOpenGL.dll, KelvaneOpenGL.pdb          beside the game's executable
#   Data/Custom/Kelvane/ConfigUserAdvanced/KVAdvanced.ini   the sample settings
#   sdk/include/KelvaneOpenGL.h, sdk/lib/KelvaneOpenGL.lib, sdk/lib/KelvaneOpenGL.def
#   docs/, README.md, LICENSE, CHANGELOG.md
#   SHA256SUMS                                    of every other file
#
# The archive's file times are the release date of CHANGELOG.md, whose first
# release must be this project's version.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md KELVANE_RELEASE_LINE REGEX "^## [0-9]" LIMIT_COUNT 1)
if(NOT KELVANE_RELEASE_LINE MATCHES "^## ([0-9.]+) - ([0-9]+-[0-9]+-[0-9]+)$"
   OR NOT CMAKE_MATCH_1 STREQUAL "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
  message(FATAL_ERROR "CHANGELOG.md must begin with '## ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH} - YYYY-MM-DD'")
endif()
set(KELVANE_RELEASE_DATE ${CMAKE_MATCH_2})
set(KELVANE_PACKAGE_NAME
  KelvaneOpenGL-${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}-win32)

install(FILES ${KELVANE_DLL} ${KELVANE_PDB} DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/docs/KVAdvanced.ini
  DESTINATION Data/Custom/Kelvane/ConfigUserAdvanced)
install(FILES ${PROJECT_SOURCE_DIR}/include/KelvaneOpenGL.h DESTINATION sdk/include)
install(FILES ${KELVANE_IMPLIB} ${KELVANE_DLL_DEF} DESTINATION sdk/lib)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION docs
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION .)
install(CODE "
  set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  file(GLOB_RECURSE files RELATIVE \"\${root}\" \"\${root}/*\")
  list(REMOVE_ITEM files SHA256SUMS)
  list(SORT files)
  set(sums \"\")
  foreach(file \${files})
    file(SHA256 \"\${root}/\${file}\" sum)
    string(APPEND sums \"\${sum}  \${file}\\n\")
  endforeach()
  file(WRITE \"\${root}/SHA256SUMS\" \"\${sums}\")
  message(STATUS \"Checksums: \${root}/SHA256SUMS\")")

set(KELVANE_PACKAGE_ZIP ${PROJECT_BINARY_DIR}/${KELVANE_PACKAGE_NAME}.zip)
add_custom_target(kelvane-package
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DSTAGE_DIR=${PROJECT_BINARY_DIR}/package
          -DNAME=${KELVANE_PACKAGE_NAME} -DDATE=${KELVANE_RELEASE_DATE} -DZIP=${KELVANE_PACKAGE_ZIP}
          -P ${PROJECT_SOURCE_DIR}/cmake/MakePackage.cmake
  DEPENDS KelvaneOpenGL
  COMMENT "Package ${KELVANE_PACKAGE_ZIP}"
  VERBATIM)
