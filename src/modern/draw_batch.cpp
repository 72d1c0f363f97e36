// Draws one host batch through the modern backend. Every record check comes
// before any GL call; the draw is bracketed so that the host's program,
// vertex array, array buffer, active unit, unit-0 texture and the pushed
// attribute groups are exactly as they were when the call returns.
#include "KelvaneOpenGL.h"
#include "base/format_line.h"
#include "base/runtime.h"
#include "gl/debug_annotations.h"
#include "gl/gl_api.h"
#include "modern/backend.h"
#include "settings/settings.h"

namespace kv {

namespace {

// Where the last field ends: 36 in a 32-bit process, 40 in a 64-bit one.
constexpr uint32_t kBatchInfoMinSize =
    offsetof(KelvaneOpenGL_BatchInfo, vertexData) + sizeof(const BatchVertex *);
constexpr uint32_t kVertexBytes = 20;
constexpr uint32_t kInitialVboCapacity = 65536;
constexpr GLbitfield kBatchAttribMask =
    GL_CURRENT_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT;  // 0x46001

bool BatchRecordIsValid(const KelvaneOpenGL_BatchInfo *batch) {
  return batch != nullptr && batch->size >= kBatchInfoMinSize && batch->version == kAbiVersion &&
         batch->vertexData != nullptr && batch->vertexCount != 0 && batch->vertexCount % 3 == 0 &&
         batch->vertexCount <= g_settings.ModernBackendMaxVertices && batch->viewportWidth != 0 &&
         batch->viewportHeight != 0;
}

// Grows the bound buffer's store by doubling from 65536 bytes, up to the
// store limit; false when the batch cannot fit. glBufferData fails silently
// when memory runs out, and the host's error flags are not ours to read or
// clear: so the store's size is asked afterwards, recorded as the driver
// reports it (a negative answer as no store), and the batch drawn only when
// it fits. The size query is set whenever the backend is ready. Inlined into
// both forms of the draw below: out of line, where a compiler puts a function
// with two callers, its call costs every batch six instructions.
[[gnu::always_inline]] inline bool EnsureStoreFits(ModernBackendState &backend,
                                                  uint32_t byteCount) {
  if (byteCount == 0) return false;
  if (byteCount <= backend.vboCapacityBytes) return true;

  uint64_t capacity = backend.vboCapacityBytes != 0 ? backend.vboCapacityBytes
                                                    : kInitialVboCapacity;
  while (capacity < byteCount) capacity *= 2;
  const uint64_t limit = static_cast<uint64_t>(g_settings.ModernBackendMaxVertices) * kVertexBytes;
  if (capacity > limit) capacity = limit;
  if (capacity < byteCount) return false;

  backend.gl.buffers.glBufferData(GL_ARRAY_BUFFER, static_cast<GlSizeiptr>(capacity), nullptr,
                                  GL_DYNAMIC_DRAW);
  GLint reported = 0;
  backend.glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &reported);
  backend.vboCapacityBytes = reported > 0 ? static_cast<uint32_t>(reported) : 0u;
  return byteCount <= backend.vboCapacityBytes;
}

// The batch's debug group, after labelling the backend's objects the first
// time the setting finds them (they exist: activation bound all three). Null
// when the context has no GL_KHR_debug or its group stack is full.
const DebugAnnotationApi *BeginBatchGroup(ModernBackendState &backend, uint32_t vertexCount) {
  const DebugAnnotationApi *debug = DebugAnnotationsHere();
  if (debug == nullptr) return nullptr;
  if (backend.labelled == 0) {
    LabelObject(*debug, GL_PROGRAM, backend.program, "KelvaneOpenGL batch program");
    LabelObject(*debug, GL_VERTEX_ARRAY, backend.vao, "KelvaneOpenGL batch vertex array");
    LabelObject(*debug, GL_BUFFER, backend.vbo, "KelvaneOpenGL batch buffer");
    backend.labelled = 1;
  }
  char message[64];
  FormatLine(message, sizeof message, "KelvaneOpenGL batch (%lu vertices)",
             static_cast<unsigned long>(vertexCount));
  return PushAnnotationGroup(debug, message);
}

// Saves the host's state, draws and restores it, gives the claimed record
// back and counts the batch: 1 drawn, 0 when the store cannot hold it. Built
// twice: with the debug group inside the bracket, and without, so that with
// GpuDebugAnnotations off the batch costs the one test of the setting and
// makes no GL_KHR_debug call. Each copy ends the call itself, so that no
// answer of the draw is carried through the caller.
template <bool kAnnotated>
int32_t DrawBracketed(ContextRecord &record, const KelvaneOpenGL_BatchInfo *batch) {
  ModernBackendState &backend = record.backend;
  const ModernGlApi &gl = backend.gl;
  const uint32_t byteCount = batch->vertexCount * kVertexBytes;

  GLint lastProgram = 0;
  GLint lastVertexArray = 0;
  GLint lastArrayBuffer = 0;
  GLint lastActiveTexture = 0;
  GLint lastTexture2D = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &lastProgram);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &lastVertexArray);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &lastArrayBuffer);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &lastActiveTexture);
  glPushAttrib(kBatchAttribMask);
  gl.glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &lastTexture2D);  // unit 0's binding
  const DebugAnnotationApi *group = nullptr;
  if constexpr (kAnnotated) group = BeginBatchGroup(backend, batch->vertexCount);

  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  gl.glUseProgram(backend.program);
  gl.glBindVertexArray(backend.vao);
  gl.buffers.glBindBuffer(GL_ARRAY_BUFFER, backend.vbo);

  if (!EnsureStoreFits(backend, byteCount)) {
    if constexpr (kAnnotated) PopAnnotationGroup(group);
    gl.buffers.glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(lastArrayBuffer));
    gl.glBindVertexArray(static_cast<GLuint>(lastVertexArray));
    gl.glUseProgram(static_cast<GLuint>(lastProgram));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(lastTexture2D));
    gl.glActiveTexture(static_cast<GLenum>(lastActiveTexture));
    glPopAttrib();
    ReleaseReadyContextRecord(&record);
    return Declined();
  }

  gl.buffers.glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GlSizeiptr>(byteCount),
                             batch->vertexData);
  // Unsigned to double first, so that sizes of 2^31 and above stay positive.
  gl.glUniform2f(backend.locViewport,
                 static_cast<GLfloat>(static_cast<double>(batch->viewportWidth)),
                 static_cast<GLfloat>(static_cast<double>(batch->viewportHeight)));
  gl.glUniform1i(backend.locTexture, 0);
  const bool textured = (static_cast<uint8_t>(batch->flags) & kBatchTextured) != 0;
  gl.glUniform1i(backend.locTextured, textured ? 1 : 0);
  glBindTexture(GL_TEXTURE_2D, textured ? batch->texture : 0u);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch->vertexCount));

  if constexpr (kAnnotated) PopAnnotationGroup(group);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(lastTexture2D));
  gl.buffers.glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(lastArrayBuffer));
  gl.glBindVertexArray(static_cast<GLuint>(lastVertexArray));
  gl.glUseProgram(static_cast<GLuint>(lastProgram));
  gl.glActiveTexture(static_cast<GLenum>(lastActiveTexture));
  glPopAttrib();
  ReleaseReadyContextRecord(&record);
  AddWrapping(g_runtime.modernDraws, 1);
  AddWrapping(g_runtime.vertices, batch->vertexCount);
  return 1;
}

// Out of line, so that the group's register and message buffer stay out of
// the frame of the plain path.
[[gnu::noinline]] int32_t DrawAnnotated(ContextRecord &record,
                                        const KelvaneOpenGL_BatchInfo *batch) {
  return DrawBracketed<true>(record, batch);
}

}  // namespace

int32_t DrawModernBatch(const KelvaneOpenGL_BatchInfo *batch) {
  if (!BatchRecordIsValid(batch)) return Declined();
  ContextRecord *record = EnsureModernBackend();
  if (record == nullptr) return Declined();
  return g_settings.GpuDebugAnnotations ? DrawAnnotated(*record, batch)
                                        : DrawBracketed<false>(*record, batch);
}

// Defined last: it opens with the C++ library's atomic add, and the first
// function of this file in the DLL must open with a line of the file itself
// (the analyzer's source checksum rule reads that line's file).
int32_t Declined() {
  AddWrapping(g_runtime.fallbacks, 1);
  return 0;
}

}  // namespace kv
