// Frame observation: the per-frame observer, GPU classification, the
// capability snapshot and the extension-token rule it uses.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "KelvaneOpenGL.h"
#include "gl/extension_bits.h"
#include "platform/platform.h"

namespace kv {

// One host frame: every record check comes first; a refused record changes
// nothing. The body of KelvaneOpenGL_OnFrame, for a call not from the sink.
void ObserveFrame(const KelvaneOpenGL_FrameInfo *info);

// True when a dedicated-GPU token occurs in vendor or renderer (never null).
bool ClassifyGpu(const char *vendor, const char *renderer);

// True when token stands in extensions as a whole space- or tab-separated word.
bool HasExtensionToken(const char *extensions, const char *token);

// The longest extension string whose bits are kept, NUL included. Drivers
// report up to about 12 kB; a longer string is walked on every call.
constexpr size_t kKeptExtensionBytes = 16384;

// The bits of the last extension string walked, with a copy of that string:
// a context's string never changes while it lives, so the next call with the
// same bytes answers without a walk. Only the bytes count, never where they
// lie, so a new context with a reused handle or a string rebuilt at the same
// address is walked anew.
//
// Overlapping callers never wait: `users` counts the callers reading the
// copy, or is kWriting while one caller replaces it; a caller that finds the
// other kind at work walks the string itself.
struct KeptExtensionBits {
  static constexpr uint32_t kWriting = 0x80000000u;
  std::atomic<uint32_t> users;
  bool kept;        // copy, length and mask hold a walked string
  uint32_t length;  // characters of the copy, without its NUL
  uint32_t mask;
  char copy[kKeptExtensionBytes];
};

// The bits whose tokens stand in extensions as whole words, the same answers
// as HasExtensionToken per token: found in one pass over the string, or taken
// from `kept` while the string is byte for byte the one it holds. One record
// per bit table.
uint32_t KeptExtensionTokenBits(KeptExtensionBits &kept, const char *extensions,
                                const ExtensionBit *bits, size_t count);

// The record kept for the snapshot's capability bits.
extern KeptExtensionBits g_keptExtensionBits;

// The text glGetString answers for name, or "unavailable" for null.
const char *GlTextOrUnavailable(GLenum name);

// Brings g_runtime.snapshot up to date from the current context.
void RefreshStateSnapshot(uint32_t route);

}  // namespace kv
