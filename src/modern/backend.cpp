// Activation of the modern backend on the current context: version test,
// entry points, program, vertex array and buffer, built once per context and
// reported with latched status lines. Objects are deleted only while their
// own context is current; otherwise they are forgotten with it.
#include "modern/backend.h"


#include "base/context_profile.h"
#include "base/format_line.h"
#include "base/runtime.h"
#include "gl/gl_api.h"
#include "settings/settings.h"

namespace kv {

namespace {

constexpr ModernBackendState kBackendReset = {nullptr, 0, 0, 0, 0, -1, -1, -1, 0, 0, nullptr, 0};

constexpr GLsizei kInfoLogBytes = 512;
constexpr GLsizei kFailureLineBytes = 640;

constexpr GLuint kAttribPos = 0;
constexpr GLuint kAttribUV = 1;
constexpr GLuint kAttribColor = 2;
constexpr GLsizei kVertexStride = 20;

void ReportUnavailable(const char *line) {
  if (g_runtime.modernUnavailable.TryRaise()) EmitLog(line);
}

// Marks the current context as failed after a release emptied the state.
void MarkFailedAfterRelease(HGLRC context) {
  ReleaseModernBackend();
  g_backend.context = context;
  g_backend.failed = 1;
}

void RecordVertexLayout() {
  GLint savedVertexArray = 0;
  GLint savedArrayBuffer = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &savedVertexArray);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &savedArrayBuffer);

  const ModernGlApi &gl = g_modernGl;
  gl.glBindVertexArray(g_backend.vao);
  gl.buffers.glBindBuffer(GL_ARRAY_BUFFER, g_backend.vbo);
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

}  // namespace

ModernBackendState g_backend = kBackendReset;

void ResetModernBackend() {
  g_backend = kBackendReset;
  g_modernGl = ModernGlApi{};
}

void ReleaseModernBackend() {
  if (g_backend.context != nullptr && g_backend.context == wglGetCurrentContext()) {
    const ModernGlApi &gl = g_modernGl;
    if (g_backend.vao != 0 && gl.glDeleteVertexArrays != nullptr)
      gl.glDeleteVertexArrays(1, &g_backend.vao);
    if (g_backend.vbo != 0 && gl.buffers.glDeleteBuffers != nullptr)
      gl.buffers.glDeleteBuffers(1, &g_backend.vbo);
    if (g_backend.program != 0 && gl.glDeleteProgram != nullptr)
      gl.glDeleteProgram(g_backend.program);
  }
  ResetModernBackend();
}

bool ModernBackendActiveHere() {
  return g_backend.ready != 0 && wglGetCurrentContext() == g_backend.context;
}

GLuint CompileModernShader(GLenum type, const char *source, const char *label, char *failure,
                           size_t failureSize) {
  const ModernGlApi &gl = g_modernGl;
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

bool BuildModernProgram(char *failure, size_t failureSize) {
  const ModernGlApi &gl = g_modernGl;
  const GLuint vertex = CompileModernShader(GL_VERTEX_SHADER, kModernVertexShaderSource, "vertex",
                                            failure, failureSize);
  if (vertex == 0) return false;
  const GLuint fragment = CompileModernShader(
      GL_FRAGMENT_SHADER, kModernFragmentShaderSource, "fragment", failure, failureSize);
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

  g_backend.program = program;
  g_backend.locViewport = gl.glGetUniformLocation(program, "uViewport");
  g_backend.locTexture = gl.glGetUniformLocation(program, "uTexture");
  g_backend.locTextured = gl.glGetUniformLocation(program, "uTextured");
  return g_backend.locViewport >= 0 && g_backend.locTexture >= 0 && g_backend.locTextured >= 0;
}

bool EnsureModernBackend() {
  if (!g_settings.ModernBackend) return false;
  if (g_runtime.initialized.load() == 0) return false;
  HGLRC current = wglGetCurrentContext();
  if (current == nullptr) return false;

  if (g_backend.context == current) {
    if (g_backend.ready) return true;
    if (g_backend.failed) return false;
  }

  // The batch bracket pushes attribute groups and sets fixed-function state,
  // which a context without the fixed-function pipeline refuses; the
  // profile line says why. Such a context never takes the backend over: a
  // host that alternates it with a compatibility context keeps the other
  // context's objects bound, instead of rebuilding them (and leaving the old
  // ones behind) at every switch.
  if (IsCoreLikeContext(current)) return false;

  if (g_backend.context != nullptr && g_backend.context != current) {
    // Another context is current: its objects cannot be deleted from here.
    ResetModernBackend();
    g_runtime.modernActive.Reset();
    g_runtime.modernUnavailable.Reset();
  }

  g_backend.context = current;
  if (g_settings.RequireOpenGL33 && !IsGl33OrLater()) {
    g_backend.failed = 1;
    ReportUnavailable(
        "modern backend unavailable: current context is below OpenGL 3.3; legacy renderer "
        "retained");
    return false;
  }
  // The store's size is asked after every growth (glBufferData fails
  // silently when memory runs out): without the query no batch could be
  // drawn, so it is required like the table's 28, looked up once per
  // context, and its absence reported by the same line.
  const bool tableLoaded = LoadModernGlApi();
  if (!tableLoaded ||
      !LoadGlEntry("glGetBufferParameteriv", &g_backend.glGetBufferParameteriv)) {
    if (tableLoaded) MarkFailedAfterRelease(current);
    g_backend.failed = 1;
    ReportUnavailable(
        "modern backend unavailable: required shader/VBO/VAO entry points missing; legacy "
        "renderer retained");
    return false;
  }
  char failure[kFailureLineBytes] = {};
  if (!BuildModernProgram(failure, sizeof failure)) {
    // Objects deleted and the context marked before any line: a sink that
    // leaves by longjmp or an exception leaves no object behind and no
    // build to repeat on the next batch.
    MarkFailedAfterRelease(current);
    if (failure[0] != '\0') EmitLog(failure);
    ReportUnavailable(
        "modern backend unavailable: GLSL 3.30 program creation failed; legacy renderer retained");
    return false;
  }

  g_modernGl.glGenVertexArrays(1, &g_backend.vao);
  g_modernGl.buffers.glGenBuffers(1, &g_backend.vbo);
  if (g_backend.vao == 0 || g_backend.vbo == 0) {
    MarkFailedAfterRelease(current);
    return false;
  }

  RecordVertexLayout();

  g_backend.ready = 1;
  g_runtime.snapshot.modernActive = 1;
  if (g_runtime.modernActive.TryRaise())
    EmitLog(
        "modern backend ACTIVE: OpenGL 3.3 shader + dynamic VBO + VAO; Kelvane overlay batches "
        "only");
  return true;
}

}  // namespace kv
