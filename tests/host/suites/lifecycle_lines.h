// The lifecycle lines the library sends through the host's sink.
#pragma once

namespace kvtest {

// Gives the suites one copy of the log texts they compare against. Whole lines are matched
// exactly, so a change of wording in the library has to be made here too.
constexpr char kInitializedLine[] =
    "companion initialized: OpenGL observer + optional GL3.3 overlay batch backend; no independent hook";
constexpr char kFallbackNoticeLine[] =
    "KelvaneOpenGL: optional GPU path; no game-memory hooks and legacy fallback remains authoritative.";
constexpr char kShutdownLine[] =
    "companion shutdown: Kelvane-owned OpenGL resources released; game state untouched";
constexpr char kModernActiveLine[] =
    "modern backend ACTIVE: OpenGL 3.3 shader + dynamic VBO + VAO; Kelvane overlay batches only";
// The prefixes stop where the first varying value begins: route 5 continues this one as "route=5
// gpuClass=...".
constexpr char kContextLinePrefix[] = "OpenGL context observed route=";
constexpr char kCapabilityLinePrefix[] = "capabilities maxTexture=";
constexpr char kHeartbeatLinePrefix[] = "frame heartbeat frames=";

}  // namespace kvtest
