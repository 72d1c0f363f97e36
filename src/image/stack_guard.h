// Stack protection without a C runtime (stack_guard.cpp): the guard value
// that code built with -fstack-protector-strong checks, and its seeding.
#pragma once

#include "platform/platform.h"

// At process attach, before any protected function of the DLL runs: keeps
// the guard the loader seeded, or, where the loader left the default, sets
// it from sources that differ from one process start to the next. Itself
// unprotected: it may change the value a protected frame would compare
// against.
namespace kv {

void SeedStackGuard(HINSTANCE instance);

}  // namespace kv
