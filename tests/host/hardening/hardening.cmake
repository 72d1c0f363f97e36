# The DLL's hardening, checked for the DLL of this build (included from
# tests/host/CMakeLists.txt for both the 32- and the 64-bit build):
# - dll.hardening: every rule a binary analyzer applies, read from the PE;
# - dll.stack-guard: the stack guard's seeding and the fail-fast end of an
#   overrun, under Wine, with the test build of the DLL;
# - dll.signing: a throwaway certificate, signing, verification, removal.
set(KELVANE_HARDENING ${CMAKE_CURRENT_LIST_DIR})

add_executable(kelvane-stack-guard-host ${KELVANE_HARDENING}/stack_guard_host.cpp)
target_link_libraries(kelvane-stack-guard-host PRIVATE kelvane_hostkit shell32)
target_compile_options(kelvane-stack-guard-host PRIVATE -Wall -Wextra)
target_link_options(kelvane-stack-guard-host PRIVATE -static)
set_target_properties(kelvane-stack-guard-host PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/hardening)
add_dependencies(kelvane-stack-guard-host KelvaneOpenGL)

add_test(NAME dll.hardening COMMAND bash ${KELVANE_ARTIFACT}/check-hardening.sh ${KELVANE_DLL})
add_test(NAME dll.stack-guard COMMAND bash ${KELVANE_HARDENING}/check-stack-guard.sh
  ${KELVANE_WINE_ARCH} $<TARGET_FILE:kelvane-stack-guard-host> ${KELVANE_DLL}
  ${KELVANE_DLL_BUILD}/overrun/KelvaneOpenGL.dll ${KELVANE_WINE_RUN} ${KELVANE_WINEPREFIX}
  ${PROJECT_BINARY_DIR}/host-sandbox/stack-guard)
add_test(NAME dll.signing COMMAND bash ${KELVANE_ARTIFACT}/check-signing.sh
  ${PROJECT_SOURCE_DIR}/tools/sign.sh ${KELVANE_DLL})
set_tests_properties(dll.hardening dll.signing PROPERTIES LABELS artifact)
# Without FIXTURES_REQUIRED, like dll.msvc-host: where 32-bit Wine cannot
# run the script skips, and wine-run.sh makes the prefix itself.
set_tests_properties(dll.stack-guard PROPERTIES LABELS "artifact;wine" TIMEOUT 180 SKIP_RETURN_CODE 77)
# The release build (windows-x86) ships the x64 DLL too: the same file checks.
if(TARGET KelvaneOpenGL-x64)
  add_test(NAME dll.hardening-x64 COMMAND bash ${KELVANE_ARTIFACT}/check-hardening.sh
    ${KELVANE_X64_DIR}/KelvaneOpenGL.dll)
  add_test(NAME dll.signing-x64 COMMAND bash ${KELVANE_ARTIFACT}/check-signing.sh
    ${PROJECT_SOURCE_DIR}/tools/sign.sh ${KELVANE_X64_DIR}/KelvaneOpenGL.dll)
  set_tests_properties(dll.hardening-x64 dll.signing-x64 PROPERTIES LABELS artifact)
endif()
