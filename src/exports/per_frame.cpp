// OnFrame and DrawBatch: the calls a host makes on its render thread every
// frame. Each refuses a call from the log sink here, as Initialize and
// Shutdown do, and hands its record to its room as it is, which checks it.
#include "KelvaneOpenGL.h"
#include "base/sink_guard.h"
#include "modern/backend.h"
#include "observer/observer.h"

extern "C" KELVANE_API void KELVANE_CALL KelvaneOpenGL_OnFrame(const KelvaneOpenGL_FrameInfo *info) {
  if (kv::CalledFromSink()) return;
  kv::ObserveFrame(info);
}

extern "C" KELVANE_API int32_t KELVANE_CALL
KelvaneOpenGL_DrawBatch(const KelvaneOpenGL_BatchInfo *batch) {
  // A batch offered from the sink would draw, or rebuild the backend, in the
  // middle of the call that sent the line: the host draws it instead.
  if (kv::CalledFromSink()) return kv::Declined();
  return kv::DrawModernBatch(batch);
}
