# kelvane-sign: the build's DLL signed with the host's certificate
# (tools/sign.sh; KELVANE_SIGN_PFX, KELVANE_SIGN_PASSWORD and optionally
# KELVANE_SIGN_TIMESTAMP_URL in the environment of the build). The signed
# copy goes to signed/ in the build folder; the unsigned DLL beside the
# hosts stays byte for byte what the build made.
add_custom_target(kelvane-sign
  COMMAND bash ${PROJECT_SOURCE_DIR}/tools/sign.sh ${PROJECT_BINARY_DIR}/signed ${KELVANE_DLL}
  COMMENT "Signing KelvaneOpenGL.dll (tools/sign.sh)"
  USES_TERMINAL
  VERBATIM)
add_dependencies(kelvane-sign KelvaneOpenGL)
