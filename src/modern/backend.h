// The modern batch backend: one GLSL 3.30 program, one dynamic vertex buffer
// and one vertex array per context, built lazily on the first valid batch
// in that context and kept in the context's record (gl/context_records.h).
#pragma once

#include <stddef.h>

#include <stdint.h>

#include "KelvaneOpenGL.h"
#include "base/runtime.h"
#include "gl/context_records.h"
#include "gl/gl_api.h"
#include "platform/platform.h"
#include "settings/settings.h"

namespace kv {

extern const char kModernVertexShaderSource[];
extern const char kModernFragmentShaderSource[];

// The current context's record, claimed, when the backend is ready there;
// builds it once per context. Null declines the batch. The caller gives the
// record back with ReleaseContextRecord. Inline: the one-context path,
// where the record used last is the current context's and ready, costs
// the batch no call of its own.
ContextRecord *EnsureModernBackendInTable(HGLRC current);
inline ContextRecord *EnsureModernBackend() {
  if (!g_settings.ModernBackend || g_runtime.initialized.load() == 0) return nullptr;
  HGLRC current = wglGetCurrentContext();
  if (current == nullptr) return nullptr;
  ContextRecord &last = LastContextRecord();
  if (TryClaim(last, Word(current))) {
    if (last.readyContext.load(std::memory_order_relaxed) != nullptr) return &last;
    ReleaseContextRecord(&last);
  }
  return EnsureModernBackendInTable(current);
}
// On failure both delete what they created and leave the compile or link
// line in `failure` (empty when there is none), for the caller to send once
// the context's state is settled.
bool BuildModernProgram(ModernBackendState &backend, char *failure, size_t failureSize);
GLuint CompileModernShader(const ModernGlApi &gl, GLenum type, const char *source,
                           const char *label, char *failure, size_t failureSize);
// Deletes the set of a claimed record whose context is current here, then
// resets it to nothing built.
void ReleaseModernBackend(ContextRecord &record);

// Validates and draws one host batch: 1 drawn, 0 declined to the host. The
// body of KelvaneOpenGL_DrawBatch, answering in the export's own terms.
int32_t DrawModernBatch(const KelvaneOpenGL_BatchInfo *batch);
// Counts a batch the host draws itself, and answers 0 for it.
int32_t Declined();
}  // namespace kv
