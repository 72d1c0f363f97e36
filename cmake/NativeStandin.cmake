# The companion's sources built for Linux against the stand-in platform
# (tests/standin), with AddressSanitizer and UndefinedBehaviorSanitizer.

set(KELVANE_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

add_library(kelvane_standin STATIC tests/standin/platform_standin.cpp)
target_include_directories(kelvane_standin PUBLIC tests/standin)
target_compile_definitions(kelvane_standin PUBLIC KELVANE_STANDIN_PLATFORM)
target_compile_options(kelvane_standin PRIVATE ${KELVANE_SANITIZE})

add_library(kelvane_core STATIC ${KELVANE_SOURCES})
target_include_directories(kelvane_core PUBLIC include src)
target_compile_options(kelvane_core PRIVATE ${KELVANE_WARNINGS} -fno-exceptions)
target_compile_options(kelvane_core PUBLIC ${KELVANE_SANITIZE})
target_link_options(kelvane_core PUBLIC ${KELVANE_SANITIZE})
target_link_libraries(kelvane_core PUBLIC kelvane_standin)
