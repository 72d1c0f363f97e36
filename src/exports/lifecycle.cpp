// Initialize, Shutdown and QueryState: the exports that manage the runtime.
// Every record check comes before any state changes; refusals are silent.
#include <string.h>

#include "KelvaneOpenGL.h"
#include "base/context_profile.h"
#include "base/runtime.h"
#include "base/sink_guard.h"
#include "gl/context_records.h"
#include "gl/debug_annotations.h"
#include "modern/backend.h"
#include "overlay/badges.h"
#include "settings/settings.h"

using namespace kv;

// Where the last field ends: 20 in a 32-bit process, 24 in a 64-bit one, so
// that logFn is read only when the host declared all of its bytes.
static constexpr uint32_t kInitInfoMinSize =
    offsetof(KelvaneOpenGL_InitInfo, logFn) + sizeof(KelvaneOpenGL_LogFn);

static void ResetSnapshotHeader() {
  memset(&g_runtime.snapshot, 0, sizeof g_runtime.snapshot);
  g_runtime.snapshot.size = kStateSize;
  g_runtime.snapshot.version = kAbiVersion;
}

extern "C" KELVANE_API int32_t KELVANE_CALL
KelvaneOpenGL_Initialize(const KelvaneOpenGL_InitInfo *info) {
  if (CalledFromSink() || info == nullptr || info->size < kInitInfoMinSize ||
      info->version != kAbiVersion || info->logFn == nullptr)
    return 0;

  g_runtime.hostLogFn = info->logFn;
  ResetSnapshotHeader();

  g_runtime.contextObserved.Reset();
  g_runtime.overlayEnabled.Reset();
  g_runtime.capabilityLogged.Reset();
  g_runtime.probeEnabled.Reset();
  g_runtime.probeSkipped.Reset();
  ForgetContextProfile();
  ForgetDebugAnnotations();
  g_runtime.frames.exchange(0);
  g_runtime.lastHeartbeatFrame.exchange(0);
  g_runtime.modernDraws.exchange(0);
  g_runtime.vertices.exchange(0);
  g_runtime.fallbacks.exchange(0);

  RefreshSettings(true);
  g_runtime.initialized.exchange(1);

  EmitLog("companion initialized: OpenGL observer + optional GL3.3 overlay batch backend; no "
          "independent hook");
  EmitLog("KelvaneOpenGL: optional GPU path; no game-memory hooks and legacy fallback remains "
          "authoritative.");
  return 1;
}

extern "C" KELVANE_API void KELVANE_CALL KelvaneOpenGL_Shutdown(void) {
  // From the sink, the line's sender may still use the objects and the sink.
  if (CalledFromSink()) return;
  if (g_runtime.initialized.exchange(0) != 0) {
    // The set of the context current here is deleted; those of other
    // contexts cannot be, and stay with them for their next turn.
    HGLRC current = wglGetCurrentContext();
    ContextRecord *record = current != nullptr ? ClaimContextRecord(current, false) : nullptr;
    if (record != nullptr) {
      ReleaseLegacyProbeBuffer(*record);
      ReleaseModernBackend(*record);
      ReleaseContextRecord(record);
    }
    ForgetFailedBuilds();
    ForgetContextProfile();
    ForgetDebugAnnotations();
    EmitLog("companion shutdown: Kelvane-owned OpenGL resources released; game state untouched");
  }
  g_runtime.hostLogFn = nullptr;
  memset(&g_runtime.snapshot, 0, sizeof g_runtime.snapshot);
}

extern "C" KELVANE_API int32_t KELVANE_CALL KelvaneOpenGL_QueryState(KelvaneOpenGL_State *state) {
  if (state == nullptr || state->size < kStateSize || g_runtime.initialized.load() == 0) return 0;

  KelvaneOpenGL_State &snap = g_runtime.snapshot;
  const int32_t frames = g_runtime.frames.load();
  const int32_t modernDraws = g_runtime.modernDraws.load();
  const int32_t vertices = g_runtime.vertices.load();
  const int32_t fallbacks = g_runtime.fallbacks.load();
  const uint32_t modernActive = BackendReadyIn(wglGetCurrentContext()) ? 1u : 0u;
  snap.frames = frames;
  snap.modernDraws = modernDraws;
  snap.vertices = vertices;
  snap.fallbacks = fallbacks;
  snap.modernActive = modernActive;

  memcpy(state, &snap, kStateSize);
  // A frame on another thread may rewrite the snapshot's counters during the
  // copy: the caller gets the ones this call read, so they never fall.
  state->frames = frames;
  state->modernDraws = modernDraws;
  state->vertices = vertices;
  state->fallbacks = fallbacks;
  state->modernActive = modernActive;
  return 1;
}
