// Library entry point: seeds the stack guard and turns off thread
// notifications at attach; at detach gives back the sink guard's fiber-local
// and thread-local indexes, nothing else. No GL object is released at process
// detach; the host's Shutdown does that.
#include "base/sink_guard.h"
#include "image/stack_guard.h"
#include "platform/platform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    // First, before any function with a guarded frame runs.
    kv::SeedStackGuard(instance);
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    kv::ReleaseSinkGuard();
  }
  return TRUE;
}
