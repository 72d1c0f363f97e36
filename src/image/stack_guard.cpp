// Stack protection without a C runtime. clang's -fstack-protector-strong
// puts a copy of __stack_chk_guard below the locals of every function with a
// buffer or an address-taken local, and calls __stack_chk_fail when the copy
// changed by the time the function returns. A MinGW runtime would supply
// both; this DLL links none, so they are here.
//
// The guard is the image's security cookie: the load config's
// SecurityCookie names it (src/image/load_config_*.S), and the file holds
// the MSVC default value there. The loader of Windows 8 and later (and
// Wine's) sees that default and replaces it with its own entropy before the
// entry point runs, as it does for an MSVC /GS cookie, and a binary
// analyzer checks that the default is in the file. Where the loader left
// the default (older Windows), DllMain's SeedStackGuard mixes a value of
// its own from what differs from one start to the next: the time, the
// process and thread ids, the tick count and the performance counter, and
// where the loader placed the DLL and the stack (ASLR). A value the loader
// set is kept.
//
// The handler ends the process with fail-fast and status 0xC0000409, as an
// MSVC /GS failure does. It runs on a stack known to be corrupt, so it
// touches nothing of the companion: no sink, no runtime record, no heap.
#include "image/stack_guard.h"

#include <stdint.h>

static constexpr DWORD kStatusStackBufferOverrun = 0xC0000409u;

// The MSVC default cookie of the architecture: the value the loader looks
// for before it seeds the cookie.
static constexpr uintptr_t kDefaultCookie =
    sizeof(uintptr_t) == 8 ? static_cast<uintptr_t>(0x00002B992DDFA232ull) : 0xBB40E64Eu;

extern "C" {
uintptr_t __stack_chk_guard = kDefaultCookie;
[[noreturn]] void __stack_chk_fail(void);
}

namespace {

// A 64-bit finaliser (splitmix64's): every input bit reaches every output bit.
uint64_t Mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace

__attribute__((no_stack_protector)) void kv::SeedStackGuard(HINSTANCE instance) {
  if (__stack_chk_guard != kDefaultCookie) return;  // the loader's value
  FILETIME time;
  GetSystemTimeAsFileTime(&time);
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  uint64_t seed = Mix((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  seed = Mix(seed ^ ((static_cast<uint64_t>(GetCurrentProcessId()) << 32) | GetCurrentThreadId()));
  seed = Mix(seed ^ GetTickCount());
  seed = Mix(seed ^ static_cast<uint64_t>(counter.QuadPart));
  seed = Mix(seed ^ reinterpret_cast<uintptr_t>(instance));
  seed = Mix(seed ^ reinterpret_cast<uintptr_t>(&time));
  // The 32-bit DLL keeps both halves' bits.
  uintptr_t guard = static_cast<uintptr_t>(sizeof(uintptr_t) == 8 ? seed : seed ^ (seed >> 32));
  if (guard == kDefaultCookie) guard = ~guard;
  __stack_chk_guard = guard;
}

extern "C" [[noreturn]] void __stack_chk_fail(void) {
  // FAST_FAIL_STACK_COOKIE_CHECK_FAILURE: ends the process at once, no
  // exception handler of the host runs (Windows 8 and later).
  if (IsProcessorFeaturePresent(PF_FASTFAIL_AVAILABLE))
    __asm__ volatile("int $0x29" : : "c"(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE) : "memory");
  // Older systems: ending the process is still the only safe way out.
  TerminateProcess(GetCurrentProcess(), kStatusStackBufferOverrun);
  __builtin_unreachable();
}
