// The modern batch backend: one GLSL 3.30 program, one dynamic vertex buffer
// and one vertex array, built lazily on the first valid batch of a context
// and bound to that context alone.
#pragma once

#include <stddef.h>

#include <stdint.h>

#include "KelvaneOpenGL.h"
#include "gl/gl_api.h"
#include "platform/platform.h"

namespace kv {

struct ModernBackendState {
  HGLRC context;  // the context the objects belong to (or where activation failed)
  GLuint program;
  GLuint vbo;
  GLuint vao;
  uint32_t vboCapacityBytes;  // 0 = no store yet
  GLint locViewport;
  GLint locTexture;
  GLint locTextured;
  uint8_t ready;
  uint8_t failed;
  // Asks the store's size after a growth. Required for activation like the
  // 28 entries of ModernGlApi and looked up right after them, once per
  // context; kept here so that the table stays the 28 it is.
  PfnGetBufferParameteriv glGetBufferParameteriv;
  uint8_t labelled;  // the debugger labels are on the three objects
};

extern ModernBackendState g_backend;

extern const char kModernVertexShaderSource[];
extern const char kModernFragmentShaderSource[];

// True when the backend is ready on the current context; builds it once.
bool EnsureModernBackend();
// On failure both delete what they created and leave the compile or link
// line in `failure` (empty when there is none), for the caller to send once
// the context's state is settled.
bool BuildModernProgram(char *failure, size_t failureSize);
GLuint CompileModernShader(GLenum type, const char *source, const char *label, char *failure,
                           size_t failureSize);
// Deletes the objects when their context is current, then resets.
void ReleaseModernBackend();
// Forgets the objects and empties ModernGlApi; no GL call.
void ResetModernBackend();

// True when the backend is ready and bound to the context current now.
bool ModernBackendActiveHere();

// Validates and draws one host batch; false declines it to the host.
bool DrawModernBatch(const KelvaneOpenGL_BatchInfo *batch);
}  // namespace kv
