// Reads the advanced settings file below the host executable's directory:
// "<exe dir>Data\Custom\Kelvane\ConfigUserAdvanced\KVAdvanced.ini", section
// "OpenGLIntegration". Throttled to one read per 1000 ms except when forced;
// never logs and never fails the caller.
//
// Nine profile reads of one file cost milliseconds on some systems, too much
// for the frame that happens to re-read. So an unforced read first stamps
// the file (size, last-write time) and compares the stamp with the
// one of the last read that stands: when they are the same, the profile
// reader's answers cannot differ and the keys are not read again.
//
// The once-a-second check takes the attributes by path, the cheapest query
// there is; only for a symbolic link, whose attributes describe the link, it
// opens the file, which reaches the target. A read itself stamps the opened
// file before and after the keys, since it must also know that the file could
// be opened. The handle is asked for time and size alone: the file's identity
// would need the volume's serial number, which costs a millisecond on some
// systems. A read stands only when the file was stamped alike before and
// after it and could be opened both times (one held exclusively by an editor
// gives the defaults), and when it was not written within a few seconds of
// the read, because a second write within the file system's time resolution
// could keep its time.
//
// A folder at the path counts as a missing file: the profile reader answers
// it the defaults, and its attributes show when a file takes its place. A
// file whose handle never gives its time or size cannot stand; it is read
// again after waits that double up to 64 s, rather than eight keys a second
// for good. A link's target held exclusively during the check of an unchanged
// file keeps the values, as a plain file's attributes would.
#include "settings/settings.h"

#include "platform/platform.h"

namespace kv {

CompanionSettings g_settings = kSettingsAtLoad;

namespace {

constexpr DWORD kPathChars = 260;
constexpr uint32_t kRefreshIntervalMs = 1000;
constexpr uint8_t kLongestWaitDoublings = 6;  // 64 s
constexpr WCHAR kSection[] = L"OpenGLIntegration";
constexpr WCHAR kRelativePath[] = L"Data\\Custom\\Kelvane\\ConfigUserAdvanced\\KVAdvanced.ini";
// Longer than the coarsest last-write resolution in use (2 s on FAT).
constexpr int64_t kSettledAfter = 3 * 10000000LL;  // 100 ns units

uint64_t ToUint64(const FILETIME &time) {
  return static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

bool IsFolder(const WCHAR *path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return GetFileAttributesExW(path, GetFileExInfoStandard, &data) &&
         (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The stamp of the file opened for reading as the profile reader opens it (a
// link's target), with full sharing so that nobody is kept from the file
// meanwhile. A folder cannot be opened so (access denied): the profile
// reader answers it the defaults, as for a missing file, and so it counts.
SettingsFileStamp StampOfOpened(const WCHAR *path) {
  SettingsFileStamp stamp = {SettingsFileState::kUnreadable, 0, 0};
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      stamp.state = SettingsFileState::kMissing;
    else if (error == ERROR_SHARING_VIOLATION)
      stamp.state = SettingsFileState::kLocked;
    else if (error == ERROR_ACCESS_DENIED && IsFolder(path))
      stamp.state = SettingsFileState::kMissing;
    return stamp;
  }
  FILETIME lastWrite;
  LARGE_INTEGER size;
  stamp.state = SettingsFileState::kUnstamped;
  if (GetFileTime(file, nullptr, nullptr, &lastWrite) && GetFileSizeEx(file, &size)) {
    stamp.state = SettingsFileState::kPresent;
    stamp.size = static_cast<uint64_t>(size.QuadPart);
    stamp.lastWrite = ToUint64(lastWrite);
  }
  CloseHandle(file);
  return stamp;
}

// The stamp by path, unless the path is a link.
SettingsFileStamp StampOf(const WCHAR *path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) {
    const DWORD error = GetLastError();
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return {missing ? SettingsFileState::kMissing : SettingsFileState::kUnreadable, 0, 0};
  }
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return StampOfOpened(path);
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return {SettingsFileState::kMissing, 0, 0};
  return {SettingsFileState::kPresent,
          static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow,
          ToUint64(data.ftLastWriteTime)};
}

bool SameStamp(const SettingsFileStamp &a, const SettingsFileStamp &b) {
  return a.state == b.state && a.size == b.size && a.lastWrite == b.lastWrite;
}

// True when a later write must show in the last-write time: the file is
// missing, or its last write lies far enough in the past.
bool Settled(const SettingsFileStamp &stamp) {
  if (stamp.state == SettingsFileState::kMissing) return true;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return static_cast<int64_t>(ToUint64(now) - stamp.lastWrite) >= kSettledAfter;
}

// The settings the file cannot be located for: switches off the badges and
// the debugger annotations, keeps the backend on with its defaults, and
// leaves CapabilityLog and RequireDedicatedGpuForBackendProbe as they were.
void ApplyFallback() {
  g_settings.DiagnosticOverlay = false;
  g_settings.BackendProbeOverlay = false;
  g_settings.ModernBackend = true;
  g_settings.RequireOpenGL33 = true;
  g_settings.ModernBackendMaxVertices = 32768;
  g_settings.DiagnosticHeartbeatFrames = 300;
  g_settings.GpuDebugAnnotations = false;
}

// Builds the settings path into `path`; false when the executable's path is
// unavailable, too long, has no separator, or the result does not fit.
bool BuildSettingsPath(WCHAR (&path)[kPathChars]) {
  WCHAR exe[kPathChars] = {};
  DWORD length = GetModuleFileNameW(nullptr, exe, kPathChars);
  if (length == 0 || length >= kPathChars) return false;

  DWORD dirLength = 0;
  for (DWORD i = length; i > 0; --i) {
    if (exe[i - 1] == L'\\' || exe[i - 1] == L'/') {
      dirLength = i;
      break;
    }
  }
  if (dirLength == 0) return false;

  constexpr DWORD kRelativeChars = sizeof kRelativePath / sizeof kRelativePath[0];  // with NUL
  if (dirLength + kRelativeChars > kPathChars) return false;
  for (DWORD i = 0; i < dirLength; ++i) path[i] = exe[i];
  for (DWORD i = 0; i < kRelativeChars; ++i) path[dirLength + i] = kRelativePath[i];
  return true;
}

bool ReadFlag(const WCHAR *key, INT defaultValue, const WCHAR *path) {
  return GetPrivateProfileIntW(kSection, key, defaultValue, path) != 0;
}

}  // namespace

uint32_t ClampMaxVertices(uint32_t value) {
  if (value < 4096u) return 4096u;
  if (value > 131072u) return 131072u;
  return value;
}

int32_t ClampHeartbeatFrames(uint32_t value) {
  if (value == 0u) return 0;
  if (value < 60u) return 60;
  if (value > 3600u) return 3600;
  return static_cast<int32_t>(value);
}

void RefreshSettings(bool force) {
  const uint32_t now = GetTickCount();
  if (!force && static_cast<int32_t>(now - g_settings.nextRefreshTick) < 0) return;
  g_settings.nextRefreshTick = now + kRefreshIntervalMs;

  WCHAR path[kPathChars] = {};
  if (!BuildSettingsPath(path)) {
    g_settings.lastReadStands = false;
    ApplyFallback();
    return;
  }
  if (!force && g_settings.lastReadStands) {
    const SettingsFileStamp current = StampOf(path);
    // A link's target held exclusively right now gives no stamp, where a
    // plain file's attributes would: nothing says it changed, so the values
    // stay and the next check looks again.
    if (current.state == SettingsFileState::kLocked ||
        SameStamp(current, g_settings.lastReadStamp))
      return;
  }

  const SettingsFileStamp before = StampOfOpened(path);

  g_settings.DiagnosticOverlay = ReadFlag(L"DiagnosticOverlay", 0, path);
  g_settings.CapabilityLog = ReadFlag(L"CapabilityLog", 1, path);
  g_settings.BackendProbeOverlay = ReadFlag(L"BackendProbeOverlay", 0, path);
  g_settings.RequireDedicatedGpuForBackendProbe =
      ReadFlag(L"RequireDedicatedGpuForBackendProbe", 1, path);
  g_settings.ModernBackend = ReadFlag(L"ModernBackend", 1, path);
  g_settings.RequireOpenGL33 = ReadFlag(L"RequireOpenGL33", 1, path);
  g_settings.ModernBackendMaxVertices =
      ClampMaxVertices(GetPrivateProfileIntW(kSection, L"ModernBackendMaxVertices", 32768, path));
  g_settings.DiagnosticHeartbeatFrames =
      ClampHeartbeatFrames(GetPrivateProfileIntW(kSection, L"DiagnosticHeartbeatFrames", 0, path));
  g_settings.GpuDebugAnnotations = ReadFlag(L"GpuDebugAnnotations", 0, path);

  const SettingsFileStamp after = StampOfOpened(path);
  const bool stamped =
      after.state == SettingsFileState::kPresent || after.state == SettingsFileState::kMissing;
  g_settings.lastReadStands = stamped && SameStamp(before, after) && Settled(after);
  g_settings.lastReadStamp = after;

  // A file that opens but never gives its time or size would be read at
  // every check: wait twice as long after each such read, up to 64 s.
  if (after.state != SettingsFileState::kUnstamped) {
    g_settings.unstampedReads = 0;
  } else {
    if (g_settings.unstampedReads < kLongestWaitDoublings) ++g_settings.unstampedReads;
    g_settings.nextRefreshTick = now + (kRefreshIntervalMs << g_settings.unstampedReads);
  }
}

}  // namespace kv
