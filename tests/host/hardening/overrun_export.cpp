// Linked only into the test build of the DLL (overrun/KelvaneOpenGL.dll),
// never into the shipped one: an export that overruns a stack buffer on
// purpose, so that a test can watch the stack guard end the process.
//
// KelvaneOpenGL_TestOverrun(count) writes count bytes into a 16-byte buffer
// of a guarded frame. With count above 16 the write reaches the guard's copy;
// the check on the way out must end the process with 0xC0000409 before the
// line below reaches the host's sink.
#include "base/runtime.h"

#include <stdint.h>

namespace {

__attribute__((noinline)) int32_t Overrun(int32_t count) {
  char buffer[16];
  // volatile: the compiler may neither drop the stores nor prove them out of
  // bounds and refuse to build.
  volatile char *bytes = buffer;
  for (int32_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(0x41 + (i & 15));
  return bytes[0];
}

}  // namespace

extern "C" __declspec(dllexport) int32_t KelvaneOpenGL_TestOverrun(int32_t count) {
  const int32_t first = Overrun(count);
  kv::EmitLog("test overrun returned to its caller");
  return first;
}
