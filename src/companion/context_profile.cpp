// One record of the last context's profile, so that the per-frame badge path
// and the per-batch activation cost a handle compare once a context is known.
#include "companion/context_profile.h"

#include "companion/runtime.h"
#include "gl/gl_api.h"

namespace kv {

ContextProfileState g_contextProfile;

bool IsCoreProfileContext(HGLRC current) {
  HGLRC known = g_contextProfile.context.load();
  if (known != current) {
    // The answer is stored before the handle, so that a caller who finds the
    // handle reads its answer; only the caller that moves the handle clears
    // the line's latch.
    g_contextProfile.core.store(IsCoreProfile() ? 1 : 0);
    if (g_contextProfile.context.compare_exchange_strong(known, current))
      g_runtime.coreProfileReported.Reset();
  }
  if (g_contextProfile.core.load() == 0) return false;
  if (g_runtime.coreProfileReported.TryRaise())
    EmitLog(
        "core profile context: modern backend and diagnostic badges unavailable; legacy renderer "
        "retained");
  return true;
}

void ForgetContextProfile() {
  g_contextProfile.context.store(nullptr);
  g_contextProfile.core.store(0);
}

}  // namespace kv
