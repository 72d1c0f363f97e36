// Activation of the modern backend in the current context: version test,
// entry points, program, vertex array and buffer, built once per context,
// kept in the context's record and reported by one line per build. Objects
// are deleted only while their own context is current; otherwise they stay
// with it, to be used again when it is next current.
#include "modern/backend.h"


#include "base/context_profile.h"
#include "base/format_line.h"
#include "base/runtime.h"
#include "gl/gl_api.h"
#include "settings/settings.h"

namespace kv {

namespace {

constexpr GLsizei kInfoLogBytes = 512;
constexpr GLsizei kFailureLineBytes = 640;

constexpr GLuint kAttribPos = 0;
constexpr GLuint kAttribUV = 1;
constexpr GLuint kAttribColor = 2;
constexpr GLsizei kVertexStride = 20;

// Marks the record's context as failed, gives the record back, and only
// then sends the lines: a sink that leaves by longjmp or an exception
// leaves no claim held, no object behind and no build to repeat.
void Fail(ContextRecord *record, const char *failure, const char *unavailable) {
  record->backend.failed = 1;
  ReleaseContextRecord(record);
  if (failure != nullptr && failure[0] != '\0') EmitLog(failure);
  if (unavailable != nullptr) EmitLog(unavailable);
}

void RecordVertexLayout(const ModernBackendState &backend) {
  GLint savedVertexArray = 0;
  GLint savedArrayBuffer = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &savedVertexArray);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &savedArrayBuffer);

  const ModernGlApi &gl = backend.gl;
  gl.glBindVertexArray(backend.vao);
  gl.buffers.glBindBuffer(GL_ARRAY_BUFFER, backend.vbo);
  gl.glEnableVertexAttribArray(kAttribPos);
  gl.glEnableVertexAttribArray(kAttribUV);
  gl.glEnableVertexAttribArray(kAttribColor);
  gl.glVertexAttribPointer(kAttribPos, 2, GL_FLOAT, GL_FALSE, kVertexStride,
                           reinterpret_cast<const void *>(0));
  gl.glVertexAttribPointer(kAttribUV, 2, GL_FLOAT, GL_FALSE, kVertexStride,
                           reinterpret_cast<const void *>(8));
  gl.glVertexAttribPointer(kAttribColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, kVertexStride,
                           reinterpret_cast<const void *>(16));

  gl.buffers.glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(savedArrayBuffer));
  gl.glBindVertexArray(static_cast<GLuint>(savedVertexArray));
}

// Builds the set in the claimed record of `current`; answers the record,
// claimed again, when it is ready, or null after giving it back.
ContextRecord *Build(ContextRecord *record, HGLRC current) {
  ModernBackendState &backend = record->backend;
  if (g_settings.RequireOpenGL33 && !IsGl33OrLater()) {
    Fail(record, nullptr,
         "modern backend unavailable: current context is below OpenGL 3.3; legacy renderer "
         "retained");
    return nullptr;
  }
  // The store's size is asked after every growth (glBufferData fails
  // silently when memory runs out): without the query no batch could be
  // drawn, so it is required like the table's 28, looked up once per
  // context, and its absence reported by the same line.
  if (!LoadModernGlApi(&backend.gl) ||
      !LoadGlEntry("glGetBufferParameteriv", &backend.glGetBufferParameteriv)) {
    backend = kBackendReset;
    Fail(record, nullptr,
         "modern backend unavailable: required shader/VBO/VAO entry points missing; legacy "
         "renderer retained");
    return nullptr;
  }
  char failure[kFailureLineBytes] = {};
  if (!BuildModernProgram(backend, failure, sizeof failure)) {
    ReleaseModernBackend(*record);
    Fail(record, failure,
         "modern backend unavailable: GLSL 3.30 program creation failed; legacy renderer "
         "retained");
    return nullptr;
  }

  backend.gl.glGenVertexArrays(1, &backend.vao);
  backend.gl.buffers.glGenBuffers(1, &backend.vbo);
  if (backend.vao == 0 || backend.vbo == 0) {
    ReleaseModernBackend(*record);
    Fail(record, nullptr, nullptr);
    return nullptr;
  }

  RecordVertexLayout(backend);
  record->readyContext.store(current);
  g_runtime.snapshot.modernActive = 1;
  ReleaseContextRecord(record);
  EmitLog(
      "modern backend ACTIVE: OpenGL 3.3 shader + dynamic VBO + VAO; Kelvane overlay batches "
      "only");
  record = ClaimContextRecord(current, false);
  if (record != nullptr && record->readyContext.load() != current) {
    ReleaseContextRecord(record);
    return nullptr;
  }
  return record;
}

}  // namespace

void ReleaseModernBackend(ContextRecord &record) {
  ModernBackendState &backend = record.backend;
  const ModernGlApi &gl = backend.gl;
  if (backend.vao != 0 && gl.glDeleteVertexArrays != nullptr)
    gl.glDeleteVertexArrays(1, &backend.vao);
  if (backend.vbo != 0 && gl.buffers.glDeleteBuffers != nullptr)
    gl.buffers.glDeleteBuffers(1, &backend.vbo);
  if (backend.program != 0 && gl.glDeleteProgram != nullptr) gl.glDeleteProgram(backend.program);
  record.readyContext.store(nullptr);
  backend = kBackendReset;
}

GLuint CompileModernShader(const ModernGlApi &gl, GLenum type, const char *source,
                           const char *label, char *failure, size_t failureSize) {
  const GLuint shader = gl.glCreateShader(type);
  if (shader == 0) return 0;
  gl.glShaderSource(shader, 1, &source, nullptr);
  gl.glCompileShader(shader);
  GLint status = 0;
  gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status != 0) return shader;

  char log[kInfoLogBytes] = {};
  gl.glGetShaderInfoLog(shader, kInfoLogBytes - 1, nullptr, log);
  FormatLine(failure, failureSize, "modern shader compile failed label=%s log=%s", label, log);
  gl.glDeleteShader(shader);
  return 0;
}

bool BuildModernProgram(ModernBackendState &backend, char *failure, size_t failureSize) {
  const ModernGlApi &gl = backend.gl;
  const GLuint vertex = CompileModernShader(gl, GL_VERTEX_SHADER, kModernVertexShaderSource,
                                            "vertex", failure, failureSize);
  if (vertex == 0) return false;
  const GLuint fragment = CompileModernShader(gl, GL_FRAGMENT_SHADER, kModernFragmentShaderSource,
                                              "fragment", failure, failureSize);
  if (fragment == 0) {
    gl.glDeleteShader(vertex);
    return false;
  }
  const GLuint program = gl.glCreateProgram();
  if (program == 0) {
    gl.glDeleteShader(vertex);
    gl.glDeleteShader(fragment);
    return false;
  }
  gl.glAttachShader(program, vertex);
  gl.glAttachShader(program, fragment);
  gl.glBindAttribLocation(program, kAttribPos, "aPos");
  gl.glBindAttribLocation(program, kAttribUV, "aUV");
  gl.glBindAttribLocation(program, kAttribColor, "aColor");
  gl.glLinkProgram(program);
  GLint linked = 0;
  gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
  // Attached shaders are freed together with the program.
  gl.glDeleteShader(vertex);
  gl.glDeleteShader(fragment);

  if (linked == 0) {
    char log[kInfoLogBytes] = {};
    gl.glGetProgramInfoLog(program, kInfoLogBytes - 1, nullptr, log);
    FormatLine(failure, failureSize, "modern shader link failed log=%s", log);
    gl.glDeleteProgram(program);
    return false;
  }

  backend.program = program;
  backend.locViewport = gl.glGetUniformLocation(program, "uViewport");
  backend.locTexture = gl.glGetUniformLocation(program, "uTexture");
  backend.locTextured = gl.glGetUniformLocation(program, "uTextured");
  return backend.locViewport >= 0 && backend.locTexture >= 0 && backend.locTextured >= 0;
}

ContextRecord *EnsureModernBackendInTable(HGLRC current) {
  ContextRecord *record = ClaimContextRecord(current, false);
  if (record == nullptr) {
    // The batch bracket pushes attribute groups and sets fixed-function
    // state, which a context without the fixed-function pipeline refuses;
    // the profile line says why. Such a context gets no record.
    if (IsCoreLikeContext(current)) return nullptr;
    record = ClaimContextRecord(current, true);
    if (record == nullptr) return nullptr;
  }
  if (record->readyContext.load() != nullptr) return record;
  if (record->backend.failed != 0) {
    ReleaseContextRecord(record);
    return nullptr;
  }
  return Build(record, current);
}

}  // namespace kv
