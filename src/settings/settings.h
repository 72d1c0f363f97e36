// The advanced settings file, read below the host executable's directory at
// initialization and then at most once per 1000 ms from the frame observer
// (a file that cannot be stamped: after waits doubling up to 64 s).
#pragma once

#include <stdint.h>

namespace kv {

// What a settings read found: the file the profile reader opens (a symbolic
// link's target), its size and last-write time (100 ns units since 1601).
// The profile reader answers the defaults for a file that is missing, is a
// folder, or cannot be opened (unreadable: access refused; locked: held
// exclusively by another program), so a read of the last two never stands.
// An unstamped file opens but its time or size cannot be queried (a device
// that refuses the query): its values are read, but never known unchanged.
enum class SettingsFileState : uint8_t { kMissing, kPresent, kUnreadable, kLocked, kUnstamped };
struct SettingsFileStamp {
  SettingsFileState state;
  uint64_t size;
  uint64_t lastWrite;
};

// Fields carry the names of their keys in section "OpenGLIntegration"; the
// last three belong to the reader itself.
struct CompanionSettings {
  bool DiagnosticOverlay;
  bool CapabilityLog;
  bool BackendProbeOverlay;
  bool RequireDedicatedGpuForBackendProbe;
  bool ModernBackend;
  bool RequireOpenGL33;
  uint32_t ModernBackendMaxVertices;
  int32_t DiagnosticHeartbeatFrames;
  bool GpuDebugAnnotations;
  uint32_t nextRefreshTick;  // tick at or after which an unforced read is due
  bool lastReadStands;       // the file as stamped below still gives the values above
  SettingsFileStamp lastReadStamp;
  uint8_t unstampedReads;  // reads in a row of an unstamped file: each doubles the wait
};

// The values the library starts with, before the first read.
constexpr CompanionSettings kSettingsAtLoad = {
    false, true, false, true, true, true, 32768, 300, false,
    0,     false, {SettingsFileState::kMissing, 0, 0}, 0};

extern CompanionSettings g_settings;

// Reads the file when forced or when the throttle allows; never fails.
void RefreshSettings(bool force);

// Clamps applied to the two numeric keys (unsigned comparison).
uint32_t ClampMaxVertices(uint32_t value);
int32_t ClampHeartbeatFrames(uint32_t value);

}  // namespace kv
