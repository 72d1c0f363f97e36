// Writes the companion's settings file where the companion looks for it:
// below the directory of the running host executable.
#pragma once

#include <stddef.h>

namespace hostkit {

// The eight keys of section "OpenGLIntegration", as written to the file.
struct HostSettings {
  int DiagnosticOverlay = 0;
  int CapabilityLog = 1;
  int BackendProbeOverlay = 0;
  int RequireDedicatedGpuForBackendProbe = 0;
  int ModernBackend = 1;
  int RequireOpenGL33 = 1;
  int ModernBackendMaxVertices = 32768;
  int DiagnosticHeartbeatFrames = 0;
  int GpuDebugAnnotations = 0;
};

// Writes "<exe dir>Data\Custom\Kelvane\ConfigUserAdvanced\KVAdvanced.ini",
// creating the folders; on failure returns false with a message in `error`.
// With `backdateSeconds`, the file's last-write time is set that far back,
// as for a file the user edited a while ago.
bool WriteHostSettings(const HostSettings &settings, const char *comment, char *error,
                       size_t errorSize, int backdateSeconds = 0);

}  // namespace hostkit
