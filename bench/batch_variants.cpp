/*
 * Draws a prepared frame of triangle batches in several ways, so that a caller can time one
 * against another. BuildBatchFrame fills vertices and batch records, DrawFrame sends them through
 * a chosen variant, and DrawBracketFrame sends them through the floor with a chosen amount of
 * state switching around each batch. The floor and re-upload paths share one program and the entry
 * points held in file-level state, so InitFloor must succeed before they draw, and ReleaseFloor
 * ends their use. The clock and glFinish are left to the caller.
 */
#include "batch_variants.h"

#include <stdio.h>

#include "gl/gl_api.h"
#include "legacy_renderer.h"
#include "modern/backend.h"

namespace bench {

const char *const kVariantNames[kVariantCount] = {"companion", "legacy", "floor", "reupload"};
// Indexed by BracketStep and read as a running sum: a row with a plus keeps the layers above it.
const char *const kBracketStepNames[kStepCount] = {
    "floor", "+ bind and unbind program, vertex array, buffer", "+ four state queries",
    "+ attribute push and pop", "+ active unit, blend, enables, uniforms, texture"};

namespace {

// One program for both; each variant has its own vertex array and buffer so
// that the re-upload's store sizes never reach the floor's.
struct Floor {
  GLuint program;
  GLuint vao[2];
  GLuint vbo[2];
  GLint locViewport;
  GLint locTexture;
  GLint locTextured;
};
Floor g_floor;
kv::ModernGlApi g_floorGl;  // the entry points of the floor's context
// Indices into both vao and vbo. A vertex array's attribute pointers refer to the buffer with the
// same index, so the two go together.
constexpr int kFloorObjects = 0;
constexpr int kReuploadObjects = 1;
constexpr GLenum kStreamDraw = 0x88E0;  // GL_STREAM_DRAW

GLuint Compile(GLenum type, const char *source) {
  const kv::ModernGlApi &gl = g_floorGl;
  const GLuint shader = gl.glCreateShader(type);
  gl.glShaderSource(shader, 1, &source, nullptr);
  gl.glCompileShader(shader);
  GLint ok = 0;
  gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  return ok ? shader : 0;
}

// Binds the floor's objects for a whole frame, as a renderer does that owns
// the context and needs no save or restore.
void BindFloor(int objects, const KelvaneOpenGL_BatchInfo &first) {
  const kv::ModernGlApi &gl = g_floorGl;
  gl.glUseProgram(g_floor.program);
  gl.glBindVertexArray(g_floor.vao[objects]);
  gl.buffers.glBindBuffer(GL_ARRAY_BUFFER, g_floor.vbo[objects]);
  // Uniforms go to the program in use, so glUseProgram comes first. Size and texture are taken
  // from the first batch for the whole frame, which works because BuildBatchFrame gives all
  // batches the same ones.
  gl.glUniform2f(g_floor.locViewport, static_cast<float>(first.viewportWidth),
                 static_cast<float>(first.viewportHeight));
  gl.glUniform1i(g_floor.locTexture, 0);
  const bool textured = (first.flags & kBatchTextured) != 0;
  gl.glUniform1i(g_floor.locTextured, textured ? 1 : 0);
  glBindTexture(GL_TEXTURE_2D, textured ? first.texture : 0);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void UnbindFloor() {
  const kv::ModernGlApi &gl = g_floorGl;
  gl.buffers.glBindBuffer(GL_ARRAY_BUFFER, 0);
  gl.glBindVertexArray(0);
  gl.glUseProgram(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_BLEND);
}

}  // namespace

// The total vertex count must be a multiple of 3, since the loop writes whole triangles, and width
// and height must exceed 4 for the remainders taken below.
void BuildBatchFrame(BatchFrame *frame, int count, int verticesPerBatch, bool textured,
                     unsigned texture, unsigned width, unsigned height) {
  // Sized before the batches take pointers into it; a later resize could move the vertices and
  // leave vertexData dangling. The batches of a copied frame would still point into the first one.
  frame->vertices.resize(static_cast<size_t>(count) * verticesPerBatch);
  frame->batches.resize(count);
  unsigned seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // Drops the low 8 bits, which repeat with short periods in this kind of generator, and keeps
    // 16: 0 to 65535.
    return (seed >> 8) & 0xFFFF;
  };
  for (size_t i = 0; i < frame->vertices.size(); i += 3) {
    // With a width of 640 the remainder is 0 to 635 and the corner at x + 3 reaches 638 at most,
    // so the triangle stays inside the viewport.
    const float x = static_cast<float>(next() % (width - 4));
    const float y = static_cast<float>(next() % (height - 4));
    const BatchVertex tri[3] = {{x, y, 0, 0, {255, 200, 80, 200}},
                                {x + 3, y, 1, 0, {80, 255, 200, 200}},
                                {x, y + 3, 0, 1, {200, 80, 255, 200}}};
    for (int k = 0; k < 3; ++k) frame->vertices[i + k] = tri[k];
  }
  for (int b = 0; b < count; ++b) {
    KelvaneOpenGL_BatchInfo &info = frame->batches[b];
    info = KelvaneOpenGL_BatchInfo{};
    info.size = sizeof info;
    info.version = kAbiVersion;
    info.flags = textured ? kBatchTextured : 0u;
    info.texture = texture;
    info.viewportWidth = width;
    info.viewportHeight = height;
    info.vertexCount = static_cast<uint32_t>(verticesPerBatch);
    info.vertexData = frame->vertices.data() + static_cast<size_t>(b) * verticesPerBatch;
  }
}

bool InitFloor(unsigned maxBatchBytes) {
  if (!kv::LoadModernGlApi(&g_floorGl)) return false;
  const kv::ModernGlApi &gl = g_floorGl;
  const GLuint vs = Compile(GL_VERTEX_SHADER, kv::kModernVertexShaderSource);
  const GLuint fs = Compile(GL_FRAGMENT_SHADER, kv::kModernFragmentShaderSource);
  if (vs == 0 || fs == 0) return false;
  g_floor.program = gl.glCreateProgram();
  gl.glAttachShader(g_floor.program, vs);
  gl.glAttachShader(g_floor.program, fs);
  // Attribute locations take effect at the next link, so they are set before glLinkProgram; the
  // numbers must match the pointers set below.
  gl.glBindAttribLocation(g_floor.program, 0, "aPos");
  gl.glBindAttribLocation(g_floor.program, 1, "aUV");
  gl.glBindAttribLocation(g_floor.program, 2, "aColor");
  gl.glLinkProgram(g_floor.program);
  gl.glDeleteShader(vs);
  gl.glDeleteShader(fs);
  g_floor.locViewport = gl.glGetUniformLocation(g_floor.program, "uViewport");
  g_floor.locTexture = gl.glGetUniformLocation(g_floor.program, "uTexture");
  g_floor.locTextured = gl.glGetUniformLocation(g_floor.program, "uTextured");

  gl.glGenVertexArrays(2, g_floor.vao);
  gl.buffers.glGenBuffers(2, g_floor.vbo);
  for (int i = 0; i < 2; ++i) {
    gl.glBindVertexArray(g_floor.vao[i]);
    gl.buffers.glBindBuffer(GL_ARRAY_BUFFER, g_floor.vbo[i]);
    // Reserves the store without filling it. The floor later writes with glBufferSubData, which
    // rejects data past the end, so maxBatchBytes must cover the largest batch.
    gl.buffers.glBufferData(GL_ARRAY_BUFFER, maxBatchBytes, nullptr, GL_DYNAMIC_DRAW);
    for (GLuint a = 0; a < 3; ++a) gl.glEnableVertexAttribArray(a);
    // A vertex is 20 bytes: two position floats at 0, two texture floats at 8 and four colour
    // bytes at 16, scaled to 0..1. The pointer calls record the buffer bound at that moment, hence
    // the bind above.
    gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void *>(0));
    gl.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void *>(8));
    gl.glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 20, reinterpret_cast<void *>(16));
  }
  gl.buffers.glBindBuffer(GL_ARRAY_BUFFER, 0);
  gl.glBindVertexArray(0);
  // A location is -1 when the uniform is missing or the program did not link, so this test also
  // catches a failed link.
  return g_floor.locViewport >= 0 && g_floor.locTexture >= 0 && g_floor.locTextured >= 0;
}

void ReleaseFloor() {
  const kv::ModernGlApi &gl = g_floorGl;
  gl.glDeleteVertexArrays(2, g_floor.vao);
  gl.buffers.glDeleteBuffers(2, g_floor.vbo);
  gl.glDeleteProgram(g_floor.program);
  g_floor = Floor{};
}

bool DrawFrame(Variant variant, const hostkit::Companion &companion, const BatchFrame &frame) {
  const kv::ModernGlApi &gl = g_floorGl;
  switch (variant) {
    case kCompanion:
      for (const KelvaneOpenGL_BatchInfo &b : frame.batches)
        if (companion.DrawBatch(&b) != 1) return false;
      return true;
    case kLegacy:
      for (const KelvaneOpenGL_BatchInfo &b : frame.batches) hostkit::LegacyDrawBatch(b);
      return true;
    case kFloor:
      BindFloor(kFloorObjects, frame.batches.front());
      for (const KelvaneOpenGL_BatchInfo &b : frame.batches) {
        // Overwrites the start of one store for each batch while earlier draws may still be
        // waiting to read it; the driver must keep their data intact, and that cost is part of the
        // measurement.
        gl.buffers.glBufferSubData(GL_ARRAY_BUFFER, 0, b.vertexCount * 20, b.vertexData);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(b.vertexCount));
      }
      UnbindFloor();
      return true;
    case kReupload:
      BindFloor(kReuploadObjects, frame.batches.front());
      for (const KelvaneOpenGL_BatchInfo &b : frame.batches) {
        gl.buffers.glBufferData(GL_ARRAY_BUFFER, b.vertexCount * 20, b.vertexData,
                                kStreamDraw);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(b.vertexCount));
      }
      UnbindFloor();
      return true;
    case kVariantCount:
      break;
  }
  return false;
}

// Layers are tested with >=, so a step includes the lower ones: kStepQueries rebinds and queries
// but does not push attributes. The frame needs at least one batch.
void DrawBracketFrame(BracketStep step, const BatchFrame &frame) {
  const kv::ModernGlApi &gl = g_floorGl;
  BindFloor(kFloorObjects, frame.batches.front());
  // From here the host's own bindings (none) stand between the batches, so
  // that binding ours and restoring the host's really switches objects.
  if (step >= kStepRebind) {
    gl.buffers.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindVertexArray(0);
    gl.glUseProgram(0);
  }
  for (const KelvaneOpenGL_BatchInfo &b : frame.batches) {
    // At kStepRebind nothing is queried and these zeros are what gets restored, which matches the
    // three bindings set to 0 before the loop.
    GLint saved[5] = {};
    if (step >= kStepQueries) {
      glGetIntegerv(GL_CURRENT_PROGRAM, &saved[0]);
      glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &saved[1]);
      glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &saved[2]);
      glGetIntegerv(GL_ACTIVE_TEXTURE, &saved[3]);
    }
    if (step >= kStepAttribs)
      glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
    if (step >= kStepFull) {
      gl.glActiveTexture(GL_TEXTURE0);
      // Read after unit 0 becomes active, because the query answers for the active unit.
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved[4]);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDisable(GL_DEPTH_TEST);
      glDisable(GL_CULL_FACE);
      glDisable(GL_LIGHTING);
    }
    if (step >= kStepRebind) {
      gl.glUseProgram(g_floor.program);
      gl.glBindVertexArray(g_floor.vao[kFloorObjects]);
      gl.buffers.glBindBuffer(GL_ARRAY_BUFFER, g_floor.vbo[kFloorObjects]);
    }
    gl.buffers.glBufferSubData(GL_ARRAY_BUFFER, 0, b.vertexCount * 20, b.vertexData);
    if (step >= kStepFull) {
      gl.glUniform2f(g_floor.locViewport, static_cast<float>(b.viewportWidth),
                     static_cast<float>(b.viewportHeight));
      gl.glUniform1i(g_floor.locTexture, 0);
      gl.glUniform1i(g_floor.locTextured, (b.flags & kBatchTextured) ? 1 : 0);
      glBindTexture(GL_TEXTURE_2D, (b.flags & kBatchTextured) ? b.texture : 0);
    }
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(b.vertexCount));
    // Put back while unit 0 is still active, before saved[3] selects the host's unit.
    if (step >= kStepFull) glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saved[4]));
    if (step >= kStepRebind) {
      gl.buffers.glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(saved[2]));
      gl.glBindVertexArray(static_cast<GLuint>(saved[1]));
      gl.glUseProgram(static_cast<GLuint>(saved[0]));
    }
    if (step >= kStepFull) gl.glActiveTexture(static_cast<GLenum>(saved[3]));
    // Each push needs its pop in the same batch, or the small attribute stack would soon overflow.
    if (step >= kStepAttribs) glPopAttrib();
  }
  UnbindFloor();
}

}  // namespace bench
