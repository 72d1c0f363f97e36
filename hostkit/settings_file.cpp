/*
 * Builds a path below the running executable's folder, creating each level on the way, then
 * formats the settings as INI text and replaces the file with it. A path or text that does not fit
 * is reported before the file is opened, so an existing file keeps its contents.
 */
#include "settings_file.h"

#include <stdio.h>
#include <wchar.h>
#include <windows.h>

namespace hostkit {

namespace {

// Nested in this order, each folder inside the one before.
constexpr const wchar_t *kFolders[] = {L"Data", L"Custom", L"Kelvane", L"ConfigUserAdvanced"};

}  // namespace

bool WriteHostSettings(const HostSettings &settings, const char *comment, char *error,
                       size_t errorSize, int backdateSeconds) {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  wchar_t *slash = wcsrchr(path, L'\\');
  // A length of MAX_PATH means the executable's path was truncated.
  if (length == 0 || length >= MAX_PATH || slash == nullptr) {
    snprintf(error, errorSize, "cannot tell the executable's own directory");
    return false;
  }
  slash[1] = L'\0';
  for (const wchar_t *folder : kFolders) {
    // The 2 covers the added backslash and the terminator.
    if (wcslen(path) + wcslen(folder) + 2 >= MAX_PATH) {
      snprintf(error, errorSize, "the settings path is too long");
      return false;
    }
    wcscat(path, folder);
    wcscat(path, L"\\");
    // Creates one level per call, hence the loop; if a folder is still missing, CreateFileW below
    // fails.
    CreateDirectoryW(path, nullptr);  // an existing folder is fine
  }
  if (wcslen(path) + wcslen(L"KVAdvanced.ini") >= MAX_PATH) {
    snprintf(error, errorSize, "the settings path is too long");
    return false;
  }
  wcscat(path, L"KVAdvanced.ini");

  char text[768];
  const int textLength =
      snprintf(text, sizeof text,
               "; %s\r\n"
               "[OpenGLIntegration]\r\n"
               "DiagnosticOverlay=%d\r\n"
               "CapabilityLog=%d\r\n"
               "BackendProbeOverlay=%d\r\n"
               "RequireDedicatedGpuForBackendProbe=%d\r\n"
               "ModernBackend=%d\r\n"
               "RequireOpenGL33=%d\r\n"
               "ModernBackendMaxVertices=%d\r\n"
               "DiagnosticHeartbeatFrames=%d\r\n"
               "GpuDebugAnnotations=%d\r\n",
               comment, settings.DiagnosticOverlay, settings.CapabilityLog,
               settings.BackendProbeOverlay, settings.RequireDedicatedGpuForBackendProbe,
               settings.ModernBackend, settings.RequireOpenGL33, settings.ModernBackendMaxVertices,
               settings.DiagnosticHeartbeatFrames, settings.GpuDebugAnnotations);
  // snprintf returns the length the whole text needs, so 768 or more means it was cut.
  if (textLength < 0 || textLength >= static_cast<int>(sizeof text)) {
    snprintf(error, errorSize, "the settings text does not fit");
    return false;
  }
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  DWORD written = 0;
  // Short-circuiting keeps WriteFile away from an invalid handle, and a partial write counts as
  // failure.
  bool ok = file != INVALID_HANDLE_VALUE &&
            WriteFile(file, text, static_cast<DWORD>(textLength), &written, nullptr) &&
            written == static_cast<DWORD>(textLength);
  if (ok && backdateSeconds > 0) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    // FILETIME counts 100-nanosecond units, so 60 seconds subtract 600000000; the 64-bit value
    // carries the borrow into the high half. This follows the write, which would itself update the
    // time.
    t.QuadPart -= static_cast<ULONGLONG>(backdateSeconds) * 10000000ull;
    FILETIME then = {t.LowPart, t.HighPart};
    ok = SetFileTime(file, nullptr, nullptr, &then) != 0;
  }
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (!ok) snprintf(error, errorSize, "cannot write the settings file %ls", path);
  return ok;
}

}  // namespace hostkit
