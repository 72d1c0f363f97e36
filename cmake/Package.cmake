# What a host team receives: `cmake --install` lays the release out by
# audience, and the target kelvane-package zips that layout reproducibly
# (cmake/MakePackage.cmake):
#
#   redist/x86/KelvaneOpenGL.dll, redist/x64/KelvaneOpenGL.dll
#                         what a game ships to players, nothing else
#   sdk/include/KelvaneOpenGL.h
#   sdk/lib/x86/, sdk/lib/x64/   KelvaneOpenGL.lib and KelvaneOpenGL.def
#   sdk/samples/          integration_example.c, sample_host.c and the
#                         settings sample KVAdvanced.ini (CRLF)
#   symbols/x86/, symbols/x64/   KelvaneOpenGL.pdb
#   cmake/                KelvaneOpenGLConfig.cmake and its version file,
#                         where find_package looks under the top folder
#   docs/                 the host-facing documents and the security review
#   README.md (package/README.md), LICENSE, CHANGELOG.md
#   SOURCE                the commit the package was built from
#   SHA256SUMS            of every other file
# and beside the zip, to be published with it, NAME.zip.sha256 and a copy of
# SHA256SUMS.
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
  KelvaneOpenGL-${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})

# The documents a host engineer and a security reviewer need; the project's
# own (release.md, robustness.md, performance.md) stay in the repository.
set(KELVANE_PACKAGE_DOCS integration.md state-record.md symbols-and-linking.md
  troubleshooting.md settings.md log-lines.md security.md compatibility.md)

foreach(arch x86 x64)
  if(arch STREQUAL x86)
    set(dir ${PROJECT_BINARY_DIR})
  else()
    set(dir ${KELVANE_X64_DIR})
  endif()
  install(FILES ${dir}/KelvaneOpenGL.dll DESTINATION redist/${arch})
  install(FILES ${dir}/KelvaneOpenGL.lib ${dir}/KelvaneOpenGL.def DESTINATION sdk/lib/${arch})
  install(FILES ${dir}/KelvaneOpenGL.pdb DESTINATION symbols/${arch})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/include/KelvaneOpenGL.h DESTINATION sdk/include)
install(FILES ${PROJECT_SOURCE_DIR}/sdk/samples/integration_example.c
  ${PROJECT_SOURCE_DIR}/sdk/samples/sample_host.c
  ${PROJECT_SOURCE_DIR}/sdk/samples/KVAdvanced.ini DESTINATION sdk/samples)
foreach(doc ${KELVANE_PACKAGE_DOCS})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/${doc} DESTINATION docs)
endforeach()

include(CMakePackageConfigHelpers)
# Any release of the same major version at least as new as the one asked
# for: the rule of docs/compatibility.md.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KelvaneOpenGLConfigVersion.cmake
  VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${PROJECT_SOURCE_DIR}/package/KelvaneOpenGLConfig.cmake
  ${PROJECT_BINARY_DIR}/KelvaneOpenGLConfigVersion.cmake DESTINATION cmake)

file(WRITE ${PROJECT_BINARY_DIR}/SOURCE "${KELVANE_SOURCE_COMMIT}\n")
install(FILES ${PROJECT_SOURCE_DIR}/package/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_BINARY_DIR}/SOURCE DESTINATION .)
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
  # The commit taken at configure time must still be the tree's.
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DEXPECTED=${KELVANE_SOURCE_COMMIT}
          -DGIVEN=${KELVANE_SOURCE_ID} -P ${PROJECT_SOURCE_DIR}/cmake/CheckSourceId.cmake
  COMMAND ${KELVANE_CLEAN_ENV} ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DSTAGE_DIR=${PROJECT_BINARY_DIR}/package
          -DNAME=${KELVANE_PACKAGE_NAME} -DDATE=${KELVANE_RELEASE_DATE} -DZIP=${KELVANE_PACKAGE_ZIP}
          -P ${PROJECT_SOURCE_DIR}/cmake/MakePackage.cmake
  DEPENDS KelvaneOpenGL KelvaneOpenGL-x64
  COMMENT "Package ${KELVANE_PACKAGE_ZIP}"
  VERBATIM)
