/*
 * Holds the expected settings and checks the library against them by behaviour alone. An
 * expectation comes from fixed values or from the platform's profile reader with the clamps
 * applied here. ExpectCompanionUses then offers batches, runs frames and compares the captured
 * lines. It needs a run with no earlier frames, since heartbeats are matched by their exact frame
 * numbers.
 */
#include "companion_settings_view.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <vector>

#include "lifecycle_lines.h"
#include "overlay_lines.h"

namespace kvtest {

namespace {

const wchar_t kSection[] = L"OpenGLIntegration";

uint32_t ClampMaxVertices(uint32_t v) { return v < 4096 ? 4096 : v > 131072 ? 131072 : v; }
// Zero stays zero, meaning no heartbeat; 1 to 59 rise to 60, so a small value never turns
// heartbeats off.
int32_t ClampHeartbeat(uint32_t v) {
  return v == 0 ? 0 : v < 60 ? 60 : v > 3600 ? 3600 : static_cast<int32_t>(v);
}

}  // namespace

SettingsInUse DefaultSettings() { return {true, 32768, 0, true, false}; }

// Differs from DefaultSettings only in the heartbeat, 300 instead of 0.
SettingsInUse FallbackSettings() {
  // CapabilityLog keeps its value, which is on at load.
  return {true, 32768, 300, true, false};
}

SettingsInUse SettingsFromPlatformReader(const std::wstring &path) {
  const struct {
    const wchar_t *key;
    INT defaultValue;
  } keys[] = {{L"DiagnosticOverlay", 0},        {L"CapabilityLog", 1},
              {L"ModernBackend", 1},            {L"ModernBackendMaxVertices", 32768},
              {L"DiagnosticHeartbeatFrames", 0}};
  UINT raw[5];
  std::printf("profile reader:");
  for (size_t i = 0; i < 5; ++i) {
    raw[i] = GetPrivateProfileIntW(kSection, keys[i].key, keys[i].defaultValue, path.c_str());
    std::printf(" %s=%u", Narrow(keys[i].key).c_str(), raw[i]);
  }
  std::printf("\n");
  // The keys are read in another order than the struct's fields, so the indexes must follow both:
  // raw[2] is ModernBackend, raw[0] DiagnosticOverlay.
  return {raw[2] != 0, ClampMaxVertices(raw[3]), ClampHeartbeat(raw[4]), raw[1] != 0,
          raw[0] != 0};
}

void ExpectCompanionUses(const KelvaneExports &kv, const SettingsInUse &expected) {
  SCOPED_TRACE("expected " + Describe(expected));
  const Rgba blue = {0, 0, 255, 255};
  // One-pixel triangles: the count is what matters here.
  const uint32_t largest = expected.maxVertices - expected.maxVertices % 3;
  // Both counts are whole triangles, so only the limit can decide: 32768 gives 32766 that fit and
  // 32769 that do not.
  const std::vector<BatchVertex> over = MakeRectTriangles(largest + 3, 0, 0, 1, 1, blue);
  const KelvaneOpenGL_BatchInfo overBatch = MakeBatchInfo(over, 64, 64);
  EXPECT_EQ(kv.DrawBatch(&overBatch), 0) << largest + 3 << " vertices";
  const std::vector<BatchVertex> fits = MakeRectTriangles(largest, 0, 0, 1, 1, blue);
  const KelvaneOpenGL_BatchInfo fitsBatch = MakeBatchInfo(fits, 64, 64);
  EXPECT_EQ(kv.DrawBatch(&fitsBatch), expected.modernBackend ? 1 : 0) << largest << " vertices";

  const int32_t interval = expected.heartbeatFrames;
  // An interval of 60 gives 121 frames, with beats at 60 and 120 and none due at 180.
  const int frames = interval > 0 ? 2 * interval + 1 : 601;
  const KelvaneOpenGL_FrameInfo frame = MakeFrameInfo(5);
  for (int i = 0; i < frames; ++i) kv.OnFrame(&frame);

  std::vector<std::string> beats;
  // Keeps the prefix and frame number only, cutting at the first space after the prefix; sizeof
  // counts the terminator, hence the minus one.
  for (const std::string &line : LinesStartingWith(kHeartbeatLinePrefix))
    beats.push_back(line.substr(0, line.find(' ', sizeof kHeartbeatLinePrefix - 1)));
  std::vector<std::string> expectedBeats;
  if (interval > 0) {
    expectedBeats.push_back(kHeartbeatLinePrefix + std::to_string(interval));
    expectedBeats.push_back(kHeartbeatLinePrefix + std::to_string(2 * interval));
  }
  EXPECT_EQ(beats, expectedBeats);
  EXPECT_EQ(CountLinesStartingWith(kCapabilityLinePrefix), expected.capabilityLog ? 1u : 0u);
  EXPECT_EQ(CountLinesEqual(kOverlayEnabledLine), expected.diagnosticOverlay ? 1u : 0u);
}

std::string Describe(const SettingsInUse &s) {
  return "ModernBackend=" + std::to_string(s.modernBackend) +
         " ModernBackendMaxVertices=" + std::to_string(s.maxVertices) +
         " DiagnosticHeartbeatFrames=" + std::to_string(s.heartbeatFrames) +
         " CapabilityLog=" + std::to_string(s.capabilityLog) +
         " DiagnosticOverlay=" + std::to_string(s.diagnosticOverlay);
}

}  // namespace kvtest
