// OnFrame with its checks: which frames are accepted, the settings refresh
// and its throttle, the snapshot's every word, and the exact lines of the
// frame (context, capability, heartbeat, overlay and probe lines).
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "call_log.h"
#include "base/runtime.h"
#include "expected_text.h"
#include "export_calls.h"
#include "fuzz_check.h"
#include "heap_record.h"
#include "library_view.h"
#include "line_sink.h"
#include "modern/backend.h"
#include "overlay/badges.h"
#include "profile_model.h"
#include "record_fields.h"
#include "settings/settings.h"
#include "settings_check.h"
#include "standin_control.h"

namespace kvfuzz {

namespace {

KelvaneOpenGL_FrameInfo SomeFrame(FuzzedDataProvider &input) {
  KelvaneOpenGL_FrameInfo info;
  info.size = EdgeOrAny(input, {28, 28, 27, 32, 0});
  info.version = SomeVersion(input);
  info.hostData0 = input.ConsumeIntegral<uint32_t>();
  info.hostData1 = input.ConsumeIntegral<uint32_t>();
  info.hostData2 = OneIn(input, 6) ? 0u : input.ConsumeIntegralInRange<uint32_t>(1, 0xFFFFFFFF);
  info.hostData3 = OneIn(input, 6) ? 0u : input.ConsumeIntegralInRange<uint32_t>(1, 0xFFFFFFFF);
  info.route = input.ConsumeIntegral<uint32_t>();
  return info;
}

// What the snapshot must hold from the driver's answers; the same for every
// frame of a run, so worked out once per run.
struct DriverFacts {
  int32_t maxTexture;
  int32_t textureUnits;
  uint32_t mask;
  bool gl33;
  std::string vendor, renderer, version;  // cut to their fields
};

DriverFacts FactsOf(const DriverMirror &driver) {
  const GLint maxTexture = QueriedInteger(driver, GL_MAX_TEXTURE_SIZE);
  const GLint units = QueriedInteger(driver, 0x84E2);
  return {maxTexture > 0 ? maxTexture : 0,
          units > 0 ? units : 0,
          ExpectedCapabilityMask(driver),
          VersionIs33OrLater(driver),
          Bounded(TextOrUnavailable(driver, GL_VENDOR), 96),
          Bounded(TextOrUnavailable(driver, GL_RENDERER), 128),
          Bounded(TextOrUnavailable(driver, GL_VERSION), 64)};
}

// `fallbacks`: the count when the snapshot was refreshed, after the context
// line (and what its sink's nested call added).
void CheckSnapshot(const FuzzSession &session, const DriverFacts &facts, uint32_t route,
                   uint32_t fallbacks) {
  const KelvaneOpenGL_State &snap = kv::g_runtime.snapshot;
  const CompanionModel &m = session.model;
  FUZZ_CHECK(snap.size == kStateSize && snap.version == kAbiVersion && snap.initialized == 1,
             "snapshot header %u %u %u", snap.size, snap.version, snap.initialized);
  FUZZ_CHECK(static_cast<uint32_t>(snap.frames) == m.frames && snap.route == route,
             "snapshot frames %d route %u", snap.frames, snap.route);
  FUZZ_CHECK(snap.gpuClass == (m.gpuDedicated ? 2u : 1u), "gpuClass %u", snap.gpuClass);
  FUZZ_CHECK(snap.maxTextureSize == facts.maxTexture && snap.textureUnits == facts.textureUnits,
             "limits %d %d, expected %d %d", snap.maxTextureSize, snap.textureUnits,
             facts.maxTexture, facts.textureUnits);
  FUZZ_CHECK(snap.capabilityMask == facts.mask, "mask 0x%02X, expected 0x%02X",
             snap.capabilityMask, facts.mask);
  const bool active = ViewOf(standin::Context(session.driver.context)).ready;
  FUZZ_CHECK(snap.modernActive == (active ? 1u : 0u), "modernActive %u", snap.modernActive);
  FUZZ_CHECK(static_cast<uint32_t>(snap.modernDraws) == m.modernDraws &&
                 static_cast<uint32_t>(snap.vertices) == m.vertices &&
                 static_cast<uint32_t>(snap.fallbacks) == fallbacks,
             "snapshot counters");
  FUZZ_CHECK(facts.vendor == snap.vendor, "vendor '%s'", snap.vendor);
  FUZZ_CHECK(facts.renderer == snap.renderer, "renderer '%s'", snap.renderer);
  FUZZ_CHECK(facts.version == snap.glVersion, "version '%s'", snap.glVersion);
}

// The lines of one accepted frame, in order; advances the model's latches,
// and its fallbacks by what the sink's nested call adds at each line.
// `profile`: the badges' profile check, made only while a badge is on and a
// context is current.
std::vector<std::string> ExpectedLines(FuzzSession &session, const DriverFacts &facts,
                                       uint32_t route, bool first, ProfileCheck *profile) {
  CompanionModel &m = session.model;
  const kv::CompanionSettings &s = kv::g_settings;
  const KelvaneOpenGL_State &snap = kv::g_runtime.snapshot;
  const uint32_t perLine = NestedFallbacksPerLine(m.sink);
  std::vector<std::string> lines;
  auto send = [&](std::string line) {
    lines.push_back(std::move(line));
    m.fallbacks += perLine;
  };
  if (first) send(ExpectedContextLine(route, m.gpuDedicated, session.driver));
  if (s.CapabilityLog && !m.capabilityLogged) {
    m.capabilityLogged = true;
    send(ExpectedCapabilityLine(snap.maxTextureSize, snap.textureUnits, snap.capabilityMask,
                                facts.gl33, s.ModernBackend));
  }
  const int32_t interval = s.DiagnosticHeartbeatFrames;
  if (interval > 0 && static_cast<int32_t>(m.frames - m.lastHeartbeat) >= interval) {
    m.lastHeartbeat = m.frames;
    send(ExpectedHeartbeatLine(m.frames, route, snap.modernActive != 0, m.modernDraws, m.vertices,
                               m.fallbacks));
  }
  *profile = {};
  if (!s.DiagnosticOverlay && !s.BackendProbeOverlay) return lines;
  if (session.driver.context != 0) {
    // A core profile and its kin lack the fixed-function pipeline the badges
    // draw with.
    *profile = ExpectProfileCheck(m, session.driver, session.driver.context, true);
    if (profile->lineDue) send(kCoreProfileLine);
    if (profile->lacks) return lines;
  }
  if (s.DiagnosticOverlay && !m.overlayLogged) {
    m.overlayLogged = true;
    send(kOverlayLine);
  }
  if (s.BackendProbeOverlay) {
    if (s.RequireDedicatedGpuForBackendProbe && !m.gpuDedicated) {
      if (!m.probeSkippedLogged) send(kProbeSkippedLine);
      m.probeSkippedLogged = true;
    } else {
      if (!m.probeEnabledLogged) send(kProbeEnabledLine);
      m.probeEnabledLogged = true;
    }
  }
  return lines;
}

// `profile`: the badges' lookup; `asking`: the frame's lookup that asked the
// driver, if one did (the snapshot's, which comes first).
void CheckBadges(const FuzzSession &session, const ProfileCheck &profile,
                 const ProfileCheck &asking) {
  const kv::CompanionSettings &s = kv::g_settings;
  const DriverMirror &driver = session.driver;
  auto found = driver.integers.find(GL_VIEWPORT);
  const std::vector<GLint> viewport = found != driver.integers.end() ? found->second
                                                                      : std::vector<GLint>{0};
  const GLint width = viewport.size() == 4 ? viewport[2] : 0;
  const GLint height = viewport.size() == 4 ? viewport[3] : 0;
  CheckProfileQueries(asking, "OnFrame");
  const bool diagnostic = s.DiagnosticOverlay && width >= 48 && height >= 48 && !profile.lacks;
  FUZZ_CHECK(CountCalls("glBegin(0x0007)") == (diagnostic ? 2u : 0u),
             "diagnostic badge drawn %zu times", CountCalls("glBegin(0x0007)"));
  const bool probeAllowed = s.BackendProbeOverlay && !profile.lacks &&
                            !(s.RequireDedicatedGpuForBackendProbe && !session.model.gpuDedicated);
  if (CountCalls("glDrawArrays(0x0007,0,16)") != 0) {
    FUZZ_CHECK(probeAllowed && width >= 64 && height >= 64 && driver.context != 0,
               "probe badge drawn where it may not be");
    FUZZ_CHECK(ViewOf(standin::Context(driver.context)).probeVbo != 0,
               "probe badge drawn without its context's buffer");
  }
}

}  // namespace

namespace {

// `callLog`: the stand-in records this frame's calls, so the checks that
// read them run too.
void CallOnFrameWith(const KelvaneOpenGL_FrameInfo &info, bool null, const DriverFacts &facts,
                     bool callLog, FuzzSession &session) {
  CompanionModel &m = session.model;
  const LibraryBytes before = CaptureLibrary();
  const kv::CompanionSettings settingsBefore = kv::g_settings;

  KelvaneOpenGL_OnFrame(null ? nullptr : &info);
  const bool accepted = m.initialized && !null && info.size >= 28 &&
                        info.version == kAbiVersion && info.hostData2 != 0 && info.hostData3 != 0;
  if (!accepted) {
    CheckNoCalls("ignored OnFrame");
    FUZZ_CHECK(TakeLines().empty(), "an ignored frame sent a line");
    CheckUnchanged(before, CaptureLibrary(), "ignored OnFrame");
    return;
  }
  ++m.frames;
  const bool first = !m.contextObserved;
  if (first) {
    m.contextObserved = true;
    m.gpuDedicated = ExpectedDedicated(session.driver);
  }
  const bool due = static_cast<int32_t>(session.driver.tick - settingsBefore.nextRefreshTick) >= 0;
  if (due) {
    CheckSettingsRefresh(settingsBefore, session.driver, false);
  } else {
    FUZZ_CHECK(CountCallsStartingWith("GetModuleFileNameW(") == 0,
               "settings refreshed within the throttle");
    FUZZ_CHECK(CaptureSettings() == before.settings,
               "settings changed within the throttle");
  }
  // The snapshot asks the context's profile first: where the context lacks
  // the fixed-function pipeline, no texture units and the bits kept with
  // its answer instead of the one-string extension list.
  const ProfileCheck asking = session.driver.context != 0
                                  ? ExpectProfileCheck(m, session.driver, session.driver.context,
                                                       false)
                                  : ProfileCheck{};
  DriverFacts frameFacts = facts;
  if (asking.lacks) {
    frameFacts.textureUnits = 0;
    frameFacts.mask = (facts.mask & 0x05u) | asking.extensionBits;
  }
  CheckSnapshot(session, frameFacts, info.route,
                m.fallbacks + (first ? NestedFallbacksPerLine(m.sink) : 0u));

  ProfileCheck profile;
  const std::vector<std::string> expected =
      ExpectedLines(session, facts, info.route, first, &profile);
  const std::vector<SinkLine> lines = TakeLines();
  FUZZ_CHECK(lines.size() == expected.size(), "frame sent %zu lines, %zu expected", lines.size(),
             expected.size());
  for (size_t i = 0; i < lines.size(); ++i)
    FUZZ_CHECK(lines[i].sink == m.sink && lines[i].text == expected[i],
               "frame line %zu:\n  got  %s\n  want %s", i, lines[i].text.c_str(),
               expected[i].c_str());
  const uint32_t nested = TakeNestedFallbacks();
  FUZZ_CHECK(nested == NestedFallbacksPerLine(m.sink) * lines.size(),
             "%u nested fallbacks for %zu lines", nested, lines.size());

  CheckBracketsBalanced("OnFrame");
  if (callLog) CheckBadges(session, profile, asking);
  // On a core profile no badge runs, so the probe's buffer stays as it was.
  // Elsewhere the frame may change every record compared here: no copy is
  // taken for a comparison that would compare nothing.
  if (profile.lacks) CheckUnchanged(before, CaptureLibrary(), "OnFrame", kRuntime | kSettings);
}

// Accepted frames until the heartbeat interval read last is reached (the
// settings may change on the run's first frame): at least 1, and 130 when no
// heartbeat is on.
int FramesToNextHeartbeat(const CompanionModel &m) {
  const int32_t interval = kv::g_settings.DiagnosticHeartbeatFrames;
  if (interval <= 0) return 130;
  const int32_t since = static_cast<int32_t>(m.frames - m.lastHeartbeat);
  return since >= interval ? 1 : interval - since;
}

}  // namespace

void CallOnFrame(FuzzedDataProvider &input, FuzzSession &session) {
  const HeapRecord<KelvaneOpenGL_FrameInfo> info(SomeFrame(input));
  CallOnFrameWith(*info, OneIn(input, 8), FactsOf(session.driver), true, session);
}

void CallOnFrameRun(FuzzedDataProvider &input, FuzzSession &session) {
  const HeapRecord<KelvaneOpenGL_FrameInfo> info(SomeFrame(input));
  // Mostly a few frames, often past one or two of the shortest heartbeat
  // intervals (60 frames), seldom to just around the next heartbeat whatever
  // the interval (up to 3600 frames). Frames are most of an input's time, and
  // a long run's frames between two heartbeats all look alike to the fuzzer:
  // lengths drawn from a wide range made it keep runs of hundreds of frames
  // that reached nothing new, at nearly all of its time.
  const uint8_t kind = input.ConsumeIntegral<uint8_t>();
  const int frames = kind < 4    ? std::max(1, FramesToNextHeartbeat(session.model) +
                                                     input.ConsumeIntegralInRange(-1, 1))
                     : kind < 20 ? input.ConsumeIntegralInRange(1, 130)
                                 : input.ConsumeIntegralInRange(1, 8);
  const DriverFacts facts = FactsOf(session.driver);
  for (int i = 0; i < frames; ++i) {
    // Only the first frame of a run can be due to read the settings (the
    // clock stands still), so most frames may go unrecorded, which is faster.
    const bool callLog = i == 0 || i == frames - 1 || i % 32 == 0;
    standin::SetQuiet(!callLog);
    standin::ClearCalls();
    CallOnFrameWith(*info, false, facts, callLog, session);
    CheckAfterEveryCall(session);
  }
  standin::SetQuiet(false);
}

}  // namespace kvfuzz
