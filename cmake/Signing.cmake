# kelvane-sign: the build's DLLs signed with the host's certificate and
# verified (tools/sign.sh; KELVANE_SIGN_PFX, KELVANE_SIGN_PASSWORD,
# KELVANE_SIGN_TIMESTAMP_URL and optionally KELVANE_SIGN_CAFILE in the
# environment of the build). The signed copies go to signed/x86/ and
# signed/x64/ in the build folder; the unsigned DLLs stay byte for byte what
# the build made.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(sign_arch x86)
else()
  set(sign_arch x64)
endif()
set(sign_commands
  COMMAND bash ${PROJECT_SOURCE_DIR}/tools/sign.sh ${PROJECT_BINARY_DIR}/signed/${sign_arch} ${KELVANE_DLL})
# The release build (windows-x86) also makes the x64 DLL, which ships too.
if(TARGET KelvaneOpenGL-x64)
  list(APPEND sign_commands
    COMMAND bash ${PROJECT_SOURCE_DIR}/tools/sign.sh ${PROJECT_BINARY_DIR}/signed/x64
      ${KELVANE_X64_DIR}/KelvaneOpenGL.dll)
endif()
add_custom_target(kelvane-sign ${sign_commands}
  COMMENT "Signing the DLLs (tools/sign.sh)"
  USES_TERMINAL
  VERBATIM)
add_dependencies(kelvane-sign KelvaneOpenGL)
if(TARGET KelvaneOpenGL-x64)
  add_dependencies(kelvane-sign KelvaneOpenGL-x64)
endif()
