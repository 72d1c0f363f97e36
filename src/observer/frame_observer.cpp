// The per-frame observer behind KelvaneOpenGL_OnFrame. On the first accepted frame
// after each Initialize it classifies the GPU and reports the context; on
// every accepted frame it lets the settings be re-read, refreshes the
// snapshot, counts the frame, sends the heartbeat when due and draws the
// badges the settings ask for. Once-only lines are claimed by latches and the
// heartbeat by compare-and-swap, so overlapping callers never send one twice.

#include "KelvaneOpenGL.h"
#include "base/context_profile.h"
#include "base/format_line.h"
#include "base/runtime.h"
#include "gl/gl_api.h"
#include "observer/observer.h"
#include "overlay/badges.h"
#include "settings/settings.h"

namespace kv {

namespace {

constexpr uint32_t kFrameInfoMinSize = 28;

bool FrameRecordIsAccepted(const KelvaneOpenGL_FrameInfo *info) {
  return g_runtime.initialized.load() != 0 && info != nullptr &&
         info->size >= kFrameInfoMinSize && info->version == kAbiVersion &&
         info->hostData2 != 0 && info->hostData3 != 0;
}

const char *YesNo(bool value) { return value ? "yes" : "no"; }

void ObserveContext(uint32_t route) {
  const char *vendor = GlTextOrUnavailable(GL_VENDOR);
  const char *renderer = GlTextOrUnavailable(GL_RENDERER);
  g_runtime.gpuDedicated = ClassifyGpu(vendor, renderer);
  const char *version = GlTextOrUnavailable(GL_VERSION);

  char line[512];
  FormatLine(line, sizeof line,
           "OpenGL context observed route=%lu gpuClass=%s vendor=%s renderer=%s version=%s",
           static_cast<unsigned long>(route),
           g_runtime.gpuDedicated ? "dedicated" : "integrated-or-software", vendor, renderer,
           version);
  EmitLog(line);
}

void ReportCapabilities() {
  const KelvaneOpenGL_State &snap = g_runtime.snapshot;
  const bool gl33 = IsGl33OrLater();
  char line[640];
  // The signed limits print as unsigned: they are never negative here.
  FormatLine(line, sizeof line,
           "capabilities maxTexture=%lu textureUnits=%lu mask=0x%02lX gl33=%s modernEnabled=%s",
           static_cast<unsigned long>(static_cast<uint32_t>(snap.maxTextureSize)),
           static_cast<unsigned long>(static_cast<uint32_t>(snap.textureUnits)),
           static_cast<unsigned long>(snap.capabilityMask), YesNo(gl33),
           YesNo(g_settings.ModernBackend));
  EmitLog(line);
}

void CountFrameAndHeartbeat(uint32_t route) {
  const int32_t count =
      static_cast<int32_t>(static_cast<uint32_t>(g_runtime.frames.fetch_add(1)) + 1u);
  const int32_t interval = g_settings.DiagnosticHeartbeatFrames;
  g_runtime.snapshot.frames = count;

  int32_t last = g_runtime.lastHeartbeatFrame.load();
  const int32_t since = static_cast<int32_t>(static_cast<uint32_t>(count) - static_cast<uint32_t>(last));
  if (interval <= 0 || since < interval) return;
  if (!g_runtime.lastHeartbeatFrame.compare_exchange_strong(last, count)) return;

  const int32_t fallbacks = g_runtime.fallbacks.load();
  const int32_t vertices = g_runtime.vertices.load();
  const int32_t modernDraws = g_runtime.modernDraws.load();
  char line[224];
  FormatLine(line, sizeof line,
           "frame heartbeat frames=%ld route=%lu backend=%s modernDraws=%ld vertices=%ld "
           "fallbacks=%ld",
           static_cast<long>(count), static_cast<unsigned long>(route),
           g_runtime.snapshot.modernActive != 0 ? "gl33" : "legacy", static_cast<long>(modernDraws),
           static_cast<long>(vertices), static_cast<long>(fallbacks));
  EmitLog(line);
}

void DrawRequestedBadges() {
  if (!g_settings.DiagnosticOverlay && !g_settings.BackendProbeOverlay) return;
  // Both badges draw with the fixed-function pipeline, which a core profile
  // and its kin lack; the line says so once per initialization and context.
  HGLRC current = wglGetCurrentContext();
  if (current != nullptr && IsCoreLikeContext(current)) return;
  if (g_settings.DiagnosticOverlay) {
    if (g_runtime.overlayEnabled.TryRaise())
      EmitLog("diagnostic overlay enabled: green three-bar badge is drawn at upper-left");
    DrawDiagnosticBadge();
  }
  if (!g_settings.BackendProbeOverlay) return;
  if (g_settings.RequireDedicatedGpuForBackendProbe && !g_runtime.gpuDedicated) {
    if (g_runtime.probeSkipped.TryRaise())
      EmitLog("legacy VBO probe skipped: active GPU is integrated-or-software");
    return;
  }
  if (g_runtime.probeEnabled.TryRaise())
    EmitLog("legacy VBO probe enabled: compatibility-profile badge only");
  DrawLegacyProbeBadge();
}

}  // namespace

void ObserveFrame(const KelvaneOpenGL_FrameInfo *info) {
  if (!FrameRecordIsAccepted(info)) return;
  const uint32_t route = info->route;

  if (g_runtime.contextObserved.TryRaise()) ObserveContext(route);
  RefreshSettings(false);
  RefreshStateSnapshot(route);
  if (g_settings.CapabilityLog && g_runtime.capabilityLogged.TryRaise()) ReportCapabilities();
  CountFrameAndHeartbeat(route);
  DrawRequestedBadges();
}

}  // namespace kv
