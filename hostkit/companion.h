// Loading KelvaneOpenGL.dll the way a host does: LoadLibrary, the six
// exports through the header's function-pointer types, and the handshake.
#pragma once

#include <windows.h>

#include "KelvaneOpenGL.h"

namespace hostkit {

struct Companion {
  HMODULE module;
  PFN_KelvaneOpenGL_Handshake Handshake;
  PFN_KelvaneOpenGL_Initialize Initialize;
  PFN_KelvaneOpenGL_OnFrame OnFrame;
  PFN_KelvaneOpenGL_QueryState QueryState;
  PFN_KelvaneOpenGL_DrawBatch DrawBatch;
  PFN_KelvaneOpenGL_Shutdown Shutdown;
};

// The host version reported in the handshake.
constexpr uint32_t kHostVersion = 0x60000;

// Loads the library from `path` and resolves every export; on failure
// returns false with a message in `error`.
bool LoadCompanion(const wchar_t *path, Companion *companion, char *error, size_t errorSize);
void UnloadCompanion(Companion *companion);

// Initializes the companion with `sink` as its log sink; true when accepted.
bool InitializeCompanion(const Companion &companion, KelvaneOpenGL_LogFn sink);

// A frame record the companion accepts, for the given route.
KelvaneOpenGL_FrameInfo MakeFrameInfo(uint32_t route);

}  // namespace hostkit
