// The settings the companion works with, seen only through what it does:
// which batch sizes it draws (ModernBackend, ModernBackendMaxVertices), on
// which frames it sends heartbeats (DiagnosticHeartbeatFrames), and whether
// the capability and overlay lines come (CapabilityLog, DiagnosticOverlay).
// Also what the platform's profile reader itself answers for a file, with
// the companion's documented clamps applied, to compare the two.
#pragma once

#include <cstdint>
#include <string>

#include "testbed.h"

namespace kvtest {

struct SettingsInUse {
  bool modernBackend;
  uint32_t maxVertices;      // after the clamp to 4096..131072
  int32_t heartbeatFrames;   // 0 (none) or 60..3600
  bool capabilityLog;
  bool diagnosticOverlay;
};

// The values with neither file nor key: the platform answers each default.
SettingsInUse DefaultSettings();
// The values written when the settings file cannot even be located.
SettingsInUse FallbackSettings();

// Asks the platform's profile reader for the eight keys of `path`, with the
// defaults the companion passes, prints its raw answers, and applies the
// companion's clamps.
SettingsInUse SettingsFromPlatformReader(const std::wstring &path);

// With the companion initialized and a context current: draws the largest
// batch the limit allows and one triangle more, then runs frames past two
// heartbeats (or 601 frames when there are none), and checks the lines and
// counters against `expected`. Uses EXPECT_*, so the caller's test fails.
void ExpectCompanionUses(const KelvaneExports &kv, const SettingsInUse &expected);

std::string Describe(const SettingsInUse &settings);

}  // namespace kvtest
