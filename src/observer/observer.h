// Frame observation: GPU classification, the capability snapshot and the
// extension-token rule it uses.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"

namespace kv {

// True when a dedicated-GPU token occurs in vendor or renderer (never null).
bool ClassifyGpu(const char *vendor, const char *renderer);

// True when token stands in extensions as a whole space- or tab-separated word.
bool HasExtensionToken(const char *extensions, const char *token);

// A capability bit and the extension token (without separators) that sets it.
struct ExtensionBit {
  const char *token;
  size_t length;
  uint32_t bit;
};

// The bits whose tokens stand in extensions as whole words, found in one
// pass over the string; the same answers as HasExtensionToken per token.
uint32_t ExtensionTokenBits(const char *extensions, const ExtensionBit *bits, size_t count);

// The text glGetString answers for name, or "unavailable" for null.
const char *GlTextOrUnavailable(GLenum name);

// Brings g_runtime.snapshot up to date from the current context.
void RefreshStateSnapshot(uint32_t route);

}  // namespace kv
