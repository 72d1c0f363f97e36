// The modern batch backend: one GLSL 3.30 program, one dynamic vertex buffer
// and one vertex array per context, built lazily on the first valid batch
// in that context and kept in the context's record (gl/context_records.h).
#pragma once

#include <stddef.h>

#include <stdint.h>

#include "KelvaneOpenGL.h"
#include "gl/context_records.h"
#include "gl/gl_api.h"
#include "platform/platform.h"

namespace kv {

extern const char kModernVertexShaderSource[];
extern const char kModernFragmentShaderSource[];

// The current context's record, claimed, when the backend is ready there;
// builds it once per context. Null declines the batch. The caller gives the
// record back with ReleaseContextRecord.
ContextRecord *EnsureModernBackend();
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
}  // namespace kv
