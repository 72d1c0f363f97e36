// Reads the advanced settings file below the host executable's directory:
// "<exe dir>Data\Custom\Kelvane\ConfigUserAdvanced\KVAdvanced.ini", section
// "OpenGLIntegration". Throttled to one read per 1000 ms except when forced;
// never logs and never fails the caller.
#include "settings/settings.h"

#include "platform/platform.h"

namespace kv {

CompanionSettings g_settings = kSettingsAtLoad;

namespace {

constexpr DWORD kPathChars = 260;
constexpr uint32_t kRefreshIntervalMs = 1000;
constexpr WCHAR kSection[] = L"OpenGLIntegration";
constexpr WCHAR kRelativePath[] = L"Data\\Custom\\Kelvane\\ConfigUserAdvanced\\KVAdvanced.ini";

// The settings the file cannot be located for: switches off the badges, keeps
// the backend on with its defaults, and leaves CapabilityLog and
// RequireDedicatedGpuForBackendProbe as they were.
void ApplyFallback() {
  g_settings.DiagnosticOverlay = false;
  g_settings.BackendProbeOverlay = false;
  g_settings.ModernBackend = true;
  g_settings.RequireOpenGL33 = true;
  g_settings.ModernBackendMaxVertices = 32768;
  g_settings.DiagnosticHeartbeatFrames = 300;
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
    ApplyFallback();
    return;
  }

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
}

}  // namespace kv
