// Stack protection without a C runtime (stack_guard.cpp): the guard value
// that code built with -fstack-protector-strong checks, and its seeding.
#pragma once

#include "platform/platform.h"

// Sets the guard once, at process attach, before any protected function of
// the DLL runs; mixes sources that differ from one process start to the
// next. Itself unprotected: it changes the value a protected frame would
// compare against.
namespace kv {

void SeedStackGuard(HINSTANCE instance);

}  // namespace kv
