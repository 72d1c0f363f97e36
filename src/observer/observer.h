// Frame observation: GPU classification, the capability snapshot and the
// extension-token rule it uses.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

namespace kv {

// True when a dedicated-GPU token occurs in vendor or renderer (never null).
bool ClassifyGpu(const char *vendor, const char *renderer);

// True when token stands in extensions as a whole space- or tab-separated word.
bool HasExtensionToken(const char *extensions, const char *token);

// The text glGetString answers for name, or "unavailable" for null.
const char *GlTextOrUnavailable(GLenum name);

// Brings g_runtime.snapshot up to date from the current context.
void RefreshStateSnapshot(uint32_t route);

}  // namespace kv
