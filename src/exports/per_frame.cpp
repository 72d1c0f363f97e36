// OnFrame and DrawBatch: the calls a host makes on its render thread every
// frame. Each hands its record to its room as it is, which checks it; the
// call compiles to one jump.
#include "KelvaneOpenGL.h"
#include "modern/backend.h"
#include "observer/observer.h"

extern "C" KELVANE_API void KELVANE_CALL KelvaneOpenGL_OnFrame(const KelvaneOpenGL_FrameInfo *info) {
  kv::ObserveFrame(info);
}

extern "C" KELVANE_API int32_t KELVANE_CALL
KelvaneOpenGL_DrawBatch(const KelvaneOpenGL_BatchInfo *batch) {
  return kv::DrawModernBatch(batch);
}
