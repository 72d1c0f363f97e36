#include "settings_check.h"

#include "call_log.h"
#include "fuzz_check.h"
#include "standin_control.h"

namespace kvfuzz {

namespace {

// The default passed for each key, in reading order.
constexpr uint32_t kDefaults[8] = {0, 1, 0, 1, 1, 1, 32768, 0};

// What the profile reader answers: every key's default while the file cannot
// be opened.
uint32_t Answer(const DriverMirror &driver, size_t key) {
  if (driver.settingsLocked || driver.settingsDenied) return kDefaults[key];
  auto found = driver.profile.find(std::wstring_view(kSettingsKeys[key]));
  return found != driver.profile.end() ? found->second : kDefaults[key];
}

uint32_t ClampedMaxVertices(uint32_t v) { return v < 4096 ? 4096 : v > 131072 ? 131072 : v; }
int32_t ClampedHeartbeat(uint32_t v) {
  return v == 0 ? 0 : v < 60 ? 60 : v > 3600 ? 3600 : static_cast<int32_t>(v);
}

bool SameValues(const kv::CompanionSettings &a, const kv::CompanionSettings &b) {
  return a.DiagnosticOverlay == b.DiagnosticOverlay && a.CapabilityLog == b.CapabilityLog &&
         a.BackendProbeOverlay == b.BackendProbeOverlay &&
         a.RequireDedicatedGpuForBackendProbe == b.RequireDedicatedGpuForBackendProbe &&
         a.ModernBackend == b.ModernBackend && a.RequireOpenGL33 == b.RequireOpenGL33 &&
         a.ModernBackendMaxVertices == b.ModernBackendMaxVertices &&
         a.DiagnosticHeartbeatFrames == b.DiagnosticHeartbeatFrames;
}

void CheckReadValues(const DriverMirror &driver, const std::wstring &path) {
  const std::vector<standin::ProfileRead> &reads = standin::ProfileReads();
  FUZZ_CHECK(reads.size() >= 8, "fewer than eight profile reads recorded");
  for (size_t key = 0; key < 8; ++key) {
    const standin::ProfileRead &read = reads[reads.size() - 8 + key];
    FUZZ_CHECK(read.section == L"OpenGLIntegration" && read.key == kSettingsKeys[key] &&
                   read.defaultValue == static_cast<int>(kDefaults[key]) && read.path == path,
               "profile read %zu asked for the wrong section, key, default or path", key);
  }
  const kv::CompanionSettings &s = kv::g_settings;
  const bool flags[6] = {s.DiagnosticOverlay, s.CapabilityLog, s.BackendProbeOverlay,
                         s.RequireDedicatedGpuForBackendProbe, s.ModernBackend,
                         s.RequireOpenGL33};
  for (size_t key = 0; key < 6; ++key)
    FUZZ_CHECK(flags[key] == (Answer(driver, key) != 0), "setting %zu stored %d for %u", key,
               flags[key], Answer(driver, key));
  FUZZ_CHECK(s.ModernBackendMaxVertices == ClampedMaxVertices(Answer(driver, 6)),
             "ModernBackendMaxVertices %u for %u", s.ModernBackendMaxVertices, Answer(driver, 6));
  FUZZ_CHECK(s.DiagnosticHeartbeatFrames == ClampedHeartbeat(Answer(driver, 7)),
             "DiagnosticHeartbeatFrames %d for %u", s.DiagnosticHeartbeatFrames,
             Answer(driver, 7));
}

}  // namespace

void CheckSettingsRefresh(const kv::CompanionSettings &before, DriverMirror &driver, bool force) {
  const kv::CompanionSettings &s = kv::g_settings;
  FUZZ_CHECK(s.nextRefreshTick == driver.tick + 1000u, "next refresh at %u after a read at %u",
             s.nextRefreshTick, driver.tick);
  FUZZ_CHECK(CountCallsStartingWith("GetModuleFileNameW(0,260)") == 1,
             "a due refresh did not ask for the executable's path once");
  const size_t reads = CountCallsStartingWith("GetPrivateProfileIntW(");
  const std::optional<std::wstring> path = SettingsPath(driver);
  if (!path) {
    FUZZ_CHECK(reads == 0, "the fallback read %zu keys", reads);
    FUZZ_CHECK(!s.DiagnosticOverlay && !s.BackendProbeOverlay && s.ModernBackend &&
                   s.RequireOpenGL33 && s.ModernBackendMaxVertices == 32768 &&
                   s.DiagnosticHeartbeatFrames == 300,
               "fallback values not applied");
    FUZZ_CHECK(s.CapabilityLog == before.CapabilityLog &&
                   s.RequireDedicatedGpuForBackendProbe ==
                       before.RequireDedicatedGpuForBackendProbe,
               "the fallback changed CapabilityLog or RequireDedicatedGpuForBackendProbe");
    return;
  }
  // An unforced refresh after a read that stands first stamps the file by
  // path: its attributes, and for a link (whose attributes describe the link)
  // an open that reaches the target. A file that cannot be stamped differs
  // from any stamp a standing read kept.
  const bool stamped = !force && before.lastReadStands;
  const bool stampOpens = stamped && driver.settingsExists && !driver.settingsDenied &&
                          driver.settingsLink;
  const bool unstampable = driver.settingsExists && (driver.settingsDenied ||
                                                     (driver.settingsLink && driver.settingsLocked));
  if (force || !before.lastReadStands || (driver.editedSinceRead && !driver.stampSetSinceRead) ||
      (stamped && unstampable))
    FUZZ_CHECK(reads == 8, "%zu keys read where the file had to be read", reads);
  FUZZ_CHECK(CountCallsStartingWith("GetFileAttributesExW(") == (stamped ? 1u : 0u),
             "the file's attributes asked %zu times", CountCallsStartingWith("GetFileAttributesExW("));
  const size_t opens = (stampOpens ? 1u : 0u) + (reads == 8 ? 2u : 0u);
  FUZZ_CHECK(CountCallsStartingWith("CreateFileW(") == opens, "the file opened %zu times, %zu expected",
             CountCallsStartingWith("CreateFileW("), opens);
  if (reads == 8) {
    CheckReadValues(driver, *path);
    if (driver.settingsExists && (driver.settingsLocked || driver.settingsDenied))
      FUZZ_CHECK(!s.lastReadStands, "a read of a file that could not be opened stands");
    driver.editedSinceRead = false;
    driver.stampSetSinceRead = false;
  } else {
    FUZZ_CHECK(reads == 0, "%zu keys read", reads);
    FUZZ_CHECK(SameValues(before, s), "settings changed without a read");
  }
}

}  // namespace kvfuzz
