#include "settings_check.h"

#include "call_log.h"
#include "fuzz_check.h"
#include "standin_control.h"

namespace kvfuzz {

namespace {

// The default passed for each key, in reading order.
constexpr uint32_t kDefaults[kSettingsKeyCount] = {0, 1, 0, 1, 1, 1, 32768, 0, 0};

// What the profile reader answers: every key's default while the file cannot
// be opened, or while a folder stands at its path.
uint32_t Answer(const DriverMirror &driver, size_t key) {
  if (driver.settingsLocked || driver.settingsDenied || driver.settingsFolderMissing ||
      driver.settingsPathIsFolder)
    return kDefaults[key];
  auto found = driver.profile.find(std::wstring_view(kSettingsKeys[key]));
  return found != driver.profile.end() ? found->second : kDefaults[key];
}

uint32_t ClampedMaxVertices(uint32_t v) { return v < 4096 ? 4096 : v > 131072 ? 131072 : v; }
int32_t ClampedHeartbeat(uint32_t v) {
  return v == 0 ? 0 : v < 60 ? 60 : v > 3600 ? 3600 : static_cast<int32_t>(v);
}

using kv::SettingsFileState;

// What stands at the settings path, in the order the stand-in's platform
// calls look at it.
enum class PathKind { kNothing, kFolder, kDenied, kFile };
PathKind KindAtPath(const DriverMirror &driver) {
  if (driver.settingsFolderMissing) return PathKind::kNothing;
  if (driver.settingsPathIsFolder) return PathKind::kFolder;
  if (!driver.settingsExists) return PathKind::kNothing;
  if (driver.settingsDenied) return PathKind::kDenied;
  return PathKind::kFile;
}

// The stamp of the file opened as the profile reader opens it. A folder
// cannot be opened so and counts as missing.
kv::SettingsFileStamp OpenedStamp(const DriverMirror &driver) {
  switch (KindAtPath(driver)) {
    case PathKind::kNothing:
    case PathKind::kFolder:
      return {SettingsFileState::kMissing, 0, 0};
    case PathKind::kDenied:
      return {SettingsFileState::kUnreadable, 0, 0};
    case PathKind::kFile:
      break;
  }
  if (driver.settingsLocked) return {SettingsFileState::kLocked, 0, 0};
  if (driver.settingsQueryFails) return {SettingsFileState::kUnstamped, 0, 0};
  return {SettingsFileState::kPresent, driver.settingsSize, driver.settingsLastWrite};
}

// The stamp by path: a link's attributes describe the link, so it is opened.
kv::SettingsFileStamp PathStamp(const DriverMirror &driver) {
  switch (KindAtPath(driver)) {
    case PathKind::kNothing:
      return {SettingsFileState::kMissing, 0, 0};
    case PathKind::kFolder:
      return driver.settingsLink ? OpenedStamp(driver) : kv::SettingsFileStamp{SettingsFileState::kMissing, 0, 0};
    case PathKind::kDenied:
      return {SettingsFileState::kUnreadable, 0, 0};
    case PathKind::kFile:
      break;
  }
  if (driver.settingsLink) return OpenedStamp(driver);
  return {SettingsFileState::kPresent, driver.settingsSize, driver.settingsLastWrite};
}

bool SameStamp(const kv::SettingsFileStamp &a, const kv::SettingsFileStamp &b) {
  return a.state == b.state && a.size == b.size && a.lastWrite == b.lastWrite;
}

// A pending write by another program happens within the eight profile reads.
void ApplyChangeDuringRead(DriverMirror &driver) {
  if (driver.changeAfterReads == 0) return;
  driver.changeAfterReads = 0;
  driver.settingsSize = driver.changedSize;
  driver.settingsLastWrite = driver.changedLastWrite;
}

// Whether a read stands: the file opened (or missing) before and after the
// keys with the same stamp, and missing or last written long enough ago.
bool ReadStands(const kv::SettingsFileStamp &before, const kv::SettingsFileStamp &after,
                const DriverMirror &driver) {
  constexpr int64_t kSettledAfter = 3 * 10000000LL;
  const bool settled = after.state == SettingsFileState::kMissing ||
                       static_cast<int64_t>(driver.systemTime - after.lastWrite) >= kSettledAfter;
  const bool stamped =
      after.state == SettingsFileState::kPresent || after.state == SettingsFileState::kMissing;
  return stamped && SameStamp(before, after) && settled;
}

bool SameValues(const kv::CompanionSettings &a, const kv::CompanionSettings &b) {
  return a.DiagnosticOverlay == b.DiagnosticOverlay && a.CapabilityLog == b.CapabilityLog &&
         a.BackendProbeOverlay == b.BackendProbeOverlay &&
         a.RequireDedicatedGpuForBackendProbe == b.RequireDedicatedGpuForBackendProbe &&
         a.ModernBackend == b.ModernBackend && a.RequireOpenGL33 == b.RequireOpenGL33 &&
         a.ModernBackendMaxVertices == b.ModernBackendMaxVertices &&
         a.DiagnosticHeartbeatFrames == b.DiagnosticHeartbeatFrames &&
         a.GpuDebugAnnotations == b.GpuDebugAnnotations;
}

void CheckReadValues(const DriverMirror &driver, const std::wstring &path) {
  const std::vector<standin::ProfileRead> &reads = standin::ProfileReads();
  FUZZ_CHECK(reads.size() >= kSettingsKeyCount, "fewer profile reads recorded than keys");
  for (size_t key = 0; key < kSettingsKeyCount; ++key) {
    const standin::ProfileRead &read = reads[reads.size() - kSettingsKeyCount + key];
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
  FUZZ_CHECK(s.GpuDebugAnnotations == (Answer(driver, 8) != 0), "GpuDebugAnnotations %d for %u",
             s.GpuDebugAnnotations, Answer(driver, 8));
}

}  // namespace

void CheckSettingsRefresh(const kv::CompanionSettings &before, DriverMirror &driver, bool force) {
  const kv::CompanionSettings &s = kv::g_settings;
  FUZZ_CHECK(CountCallsStartingWith("GetModuleFileNameW(0,260)") == 1,
             "a due refresh did not ask for the executable's path once");
  const size_t reads = CountCallsStartingWith("GetPrivateProfileIntW(");
  const std::optional<std::wstring> path = SettingsPath(driver);
  if (!path) {
    FUZZ_CHECK(s.nextRefreshTick == driver.tick + 1000u, "next refresh at %u after a fallback at %u",
               s.nextRefreshTick, driver.tick);
    FUZZ_CHECK(reads == 0, "the fallback read %zu keys", reads);
    FUZZ_CHECK(!s.DiagnosticOverlay && !s.BackendProbeOverlay && s.ModernBackend &&
                   s.RequireOpenGL33 && s.ModernBackendMaxVertices == 32768 &&
                   s.DiagnosticHeartbeatFrames == 300 && !s.GpuDebugAnnotations,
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
  // from any stamp a standing read kept, except a link's target held
  // exclusively, which keeps the values as a plain file's attributes would.
  // Without its folder the file is missing whatever was done to it; a folder
  // at the path is missing too.
  const bool stamped = !force && before.lastReadStands;
  const PathKind kind = KindAtPath(driver);
  const bool stampOpens =
      stamped && driver.settingsLink && (kind == PathKind::kFile || kind == PathKind::kFolder);
  const bool heldLink = driver.settingsLink && driver.settingsLocked && kind == PathKind::kFile;
  const bool unstampable =
      kind == PathKind::kDenied ||
      (kind == PathKind::kFile && driver.settingsLink && driver.settingsQueryFails && !heldLink);
  if (force || !before.lastReadStands ||
      (driver.editedSinceRead && !driver.stampSetSinceRead && kind == PathKind::kFile &&
       !heldLink) ||
      (stamped && unstampable))
    FUZZ_CHECK(reads == kSettingsKeyCount, "%zu keys read where the file had to be read", reads);
  if (stamped && heldLink) FUZZ_CHECK(reads == 0, "%zu keys read from a held link's target", reads);
  // The stamp by path against the one the last read kept says exactly
  // whether the file is read again.
  if (stamped) {
    const kv::SettingsFileStamp current = PathStamp(driver);
    const bool changed = current.state != SettingsFileState::kLocked &&
                         !SameStamp(current, before.lastReadStamp);
    FUZZ_CHECK(reads == (changed ? kSettingsKeyCount : 0u), "%zu keys read for a file stamped %s", reads,
               changed ? "anew" : "as at the last read");
  }
  // A failed open of a folder or of a file whose access is refused asks for
  // the attributes once more, to tell a folder apart.
  const size_t opens = (stampOpens ? 1u : 0u) + (reads == kSettingsKeyCount ? 2u : 0u);
  const bool openDenied = kind == PathKind::kFolder || kind == PathKind::kDenied;
  const size_t attributes = (stamped ? 1u : 0u) + (openDenied ? opens : 0u);
  FUZZ_CHECK(CountCallsStartingWith("GetFileAttributesExW(") == attributes,
             "the file's attributes asked %zu times, %zu expected",
             CountCallsStartingWith("GetFileAttributesExW("), attributes);
  FUZZ_CHECK(CountCallsStartingWith("CreateFileW(") == opens, "the file opened %zu times, %zu expected",
             CountCallsStartingWith("CreateFileW("), opens);
  if (reads == kSettingsKeyCount) {
    CheckReadValues(driver, *path);
    if ((kind == PathKind::kFile && driver.settingsLocked) || kind == PathKind::kDenied)
      FUZZ_CHECK(!s.lastReadStands, "a read of a file that could not be opened stands");
    const kv::SettingsFileStamp stampBefore = OpenedStamp(driver);
    ApplyChangeDuringRead(driver);
    const kv::SettingsFileStamp stampAfter = OpenedStamp(driver);
    FUZZ_CHECK(SameStamp(s.lastReadStamp, stampAfter),
               "the read kept the stamp (%d, %llu, %llu) for (%d, %llu, %llu)",
               static_cast<int>(s.lastReadStamp.state),
               static_cast<unsigned long long>(s.lastReadStamp.size),
               static_cast<unsigned long long>(s.lastReadStamp.lastWrite),
               static_cast<int>(stampAfter.state), static_cast<unsigned long long>(stampAfter.size),
               static_cast<unsigned long long>(stampAfter.lastWrite));
    const bool stands = ReadStands(stampBefore, stampAfter, driver);
    FUZZ_CHECK(s.lastReadStands == stands, "the read %s where it %s",
               s.lastReadStands ? "stands" : "does not stand", stands ? "stands" : "does not");
    // A file that opens but gives no stamp is read again after doubling waits.
    const bool unstamped = stampAfter.state == SettingsFileState::kUnstamped;
    const uint8_t doublings =
        unstamped ? static_cast<uint8_t>(before.unstampedReads < 6 ? before.unstampedReads + 1 : 6)
                  : 0;
    FUZZ_CHECK(s.unstampedReads == doublings, "%u unstamped reads in a row kept, %u expected",
               s.unstampedReads, doublings);
    const uint32_t wait = unstamped ? 1000u << doublings : 1000u;
    FUZZ_CHECK(s.nextRefreshTick == driver.tick + wait, "next refresh at %u after a read at %u",
               s.nextRefreshTick, driver.tick);
    driver.editedSinceRead = false;
    driver.stampSetSinceRead = false;
  } else {
    FUZZ_CHECK(reads == 0, "%zu keys read", reads);
    FUZZ_CHECK(SameValues(before, s), "settings changed without a read");
    FUZZ_CHECK(s.unstampedReads == before.unstampedReads, "the unstamped reads changed without a read");
    FUZZ_CHECK(s.nextRefreshTick == driver.tick + 1000u, "next refresh at %u after a check at %u",
               s.nextRefreshTick, driver.tick);
  }
}

}  // namespace kvfuzz
