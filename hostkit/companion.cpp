/*
 * Binds the library's exports at run time and wraps the calls that need a filled-in record.
 * LoadCompanion gives either a complete table whose handshake matched or an empty one with a
 * message. InitializeCompanion comes after it, and UnloadCompanion last, since the function
 * pointers are dead once the library is freed.
 */
#include "companion.h"

#include <stdio.h>

namespace hostkit {

namespace {

// `Fn` is deduced from the slot, so every export gets the pointer type of its own field.
template <typename Fn>
bool Resolve(HMODULE module, const char *name, Fn *slot, char *error, size_t errorSize) {
  *slot = reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(module, name)));
  if (*slot == nullptr) snprintf(error, errorSize, "KelvaneOpenGL.dll does not export %s", name);
  return *slot != nullptr;
}

}  // namespace

bool LoadCompanion(const wchar_t *path, Companion *companion, char *error, size_t errorSize) {
  *companion = Companion{};
  companion->module = LoadLibraryW(path);
  if (companion->module == nullptr) {
    snprintf(error, errorSize, "cannot load %ls (error %lu)", path,
             static_cast<unsigned long>(GetLastError()));
    return false;
  }
  HMODULE m = companion->module;
  // The chain stops at the first missing export, so the message names that one.
  const bool all = Resolve(m, "KelvaneOpenGL_Handshake", &companion->Handshake, error, errorSize) &&
                   Resolve(m, "KelvaneOpenGL_Initialize", &companion->Initialize, error, errorSize) &&
                   Resolve(m, "KelvaneOpenGL_OnFrame", &companion->OnFrame, error, errorSize) &&
                   Resolve(m, "KelvaneOpenGL_QueryState", &companion->QueryState, error, errorSize) &&
                   Resolve(m, "KelvaneOpenGL_DrawBatch", &companion->DrawBatch, error, errorSize) &&
                   Resolve(m, "KelvaneOpenGL_Shutdown", &companion->Shutdown, error, errorSize);
  if (!all) {
    // This also clears the pointers resolved before the failure.
    UnloadCompanion(companion);
    return false;
  }
  const uint32_t answer = companion->Handshake(kAbiVersion, kHostVersion);
  if (answer != kHandshakeAnswer) {
    snprintf(error, errorSize, "handshake failed: answer 0x%08lX, expected 0x%08lX",
             static_cast<unsigned long>(answer), static_cast<unsigned long>(kHandshakeAnswer));
    UnloadCompanion(companion);
    return false;
  }
  return true;
}

bool InitializeCompanion(const Companion &companion, KelvaneOpenGL_LogFn sink) {
  // Fields not set below reach the library as zero.
  KelvaneOpenGL_InitInfo init = {};
  init.size = sizeof init;
  init.version = kAbiVersion;
  init.logFn = sink;
  return companion.Initialize(&init) == 1;
}

KelvaneOpenGL_FrameInfo MakeFrameInfo(uint32_t route) {
  KelvaneOpenGL_FrameInfo frame = {};
  frame.size = sizeof frame;
  frame.version = kAbiVersion;
  frame.hostData2 = 1;  // both must be non-zero for the frame to count
  frame.hostData3 = 1;
  frame.route = route;
  return frame;
}

void UnloadCompanion(Companion *companion) {
  // The table is emptied afterwards, so a second call finds no module and frees nothing.
  if (companion->module != nullptr) FreeLibrary(companion->module);
  *companion = Companion{};
}

}  // namespace hostkit
