// OpenGL entry points beyond version 1.1, resolved at run time on the host's
// render thread while its context is current.
//
// ModernGlApi (28 slots) serves the modern batch backend and is filled
// all-or-nothing, once per context the backend activates on, into that
// context's record. LegacyBufferApi
// (the five buffer slots) serves the probe badge; it is filled slot by slot
// and never cleared. Nothing here logs: callers report failures.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"

namespace kv {

// Entry points use the GL calling convention (stdcall on 32-bit Windows).
#define KV_GLAPI APIENTRY

typedef char GlChar;
typedef ptrdiff_t GlSizeiptr;
typedef ptrdiff_t GlIntptr;
typedef void(KV_GLAPI *GlProc)(void);

typedef void(KV_GLAPI *PfnGenBuffers)(GLsizei n, GLuint *buffers);
typedef void(KV_GLAPI *PfnBindBuffer)(GLenum target, GLuint buffer);
typedef void(KV_GLAPI *PfnBufferData)(GLenum target, GlSizeiptr size, const void *data,
                                      GLenum usage);
typedef void(KV_GLAPI *PfnBufferSubData)(GLenum target, GlIntptr offset, GlSizeiptr size,
                                         const void *data);
typedef void(KV_GLAPI *PfnDeleteBuffers)(GLsizei n, const GLuint *buffers);
typedef GLuint(KV_GLAPI *PfnCreateShader)(GLenum type);
typedef void(KV_GLAPI *PfnShaderSource)(GLuint shader, GLsizei count,
                                        const GlChar *const *strings, const GLint *lengths);
typedef void(KV_GLAPI *PfnCompileShader)(GLuint shader);
typedef void(KV_GLAPI *PfnGetShaderiv)(GLuint shader, GLenum pname, GLint *params);
typedef void(KV_GLAPI *PfnGetShaderInfoLog)(GLuint shader, GLsizei maxLength, GLsizei *length,
                                            GlChar *infoLog);
typedef void(KV_GLAPI *PfnDeleteShader)(GLuint shader);
typedef GLuint(KV_GLAPI *PfnCreateProgram)(void);
typedef void(KV_GLAPI *PfnAttachShader)(GLuint program, GLuint shader);
typedef void(KV_GLAPI *PfnBindAttribLocation)(GLuint program, GLuint index, const GlChar *name);
typedef void(KV_GLAPI *PfnLinkProgram)(GLuint program);
typedef void(KV_GLAPI *PfnGetProgramiv)(GLuint program, GLenum pname, GLint *params);
typedef void(KV_GLAPI *PfnGetProgramInfoLog)(GLuint program, GLsizei maxLength, GLsizei *length,
                                             GlChar *infoLog);
typedef void(KV_GLAPI *PfnUseProgram)(GLuint program);
typedef void(KV_GLAPI *PfnDeleteProgram)(GLuint program);
typedef GLint(KV_GLAPI *PfnGetUniformLocation)(GLuint program, const GlChar *name);
typedef void(KV_GLAPI *PfnUniform2f)(GLint location, GLfloat v0, GLfloat v1);
typedef void(KV_GLAPI *PfnUniform1i)(GLint location, GLint v0);
typedef void(KV_GLAPI *PfnGenVertexArrays)(GLsizei n, GLuint *arrays);
typedef void(KV_GLAPI *PfnBindVertexArray)(GLuint array);
typedef void(KV_GLAPI *PfnDeleteVertexArrays)(GLsizei n, const GLuint *arrays);
typedef void(KV_GLAPI *PfnEnableVertexAttribArray)(GLuint index);
typedef void(KV_GLAPI *PfnVertexAttribPointer)(GLuint index, GLint size, GLenum type,
                                               GLboolean normalized, GLsizei stride,
                                               const void *pointer);
typedef void(KV_GLAPI *PfnActiveTexture)(GLenum texture);
typedef void(KV_GLAPI *PfnGetBufferParameteriv)(GLenum target, GLenum pname, GLint *params);
typedef const GLubyte *(KV_GLAPI *PfnGetStringi)(GLenum name, GLuint index);

// Context queries of OpenGL 3.0 and later.
#ifndef GL_NUM_EXTENSIONS
#define GL_NUM_EXTENSIONS 0x821D
#endif
#ifndef GL_CONTEXT_FLAGS
#define GL_CONTEXT_FLAGS 0x821E
#endif
#ifndef GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT
#define GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT 0x00000001
#endif

// The five buffer-object slots, in the order both tables share.
struct BufferEntryPoints {
  PfnGenBuffers glGenBuffers;
  PfnBindBuffer glBindBuffer;
  PfnBufferData glBufferData;
  PfnBufferSubData glBufferSubData;
  PfnDeleteBuffers glDeleteBuffers;
};

struct ModernGlApi {
  BufferEntryPoints buffers;  // slots 0..4
  PfnCreateShader glCreateShader;
  PfnShaderSource glShaderSource;
  PfnCompileShader glCompileShader;
  PfnGetShaderiv glGetShaderiv;
  PfnGetShaderInfoLog glGetShaderInfoLog;
  PfnDeleteShader glDeleteShader;
  PfnCreateProgram glCreateProgram;
  PfnAttachShader glAttachShader;
  PfnBindAttribLocation glBindAttribLocation;
  PfnLinkProgram glLinkProgram;
  PfnGetProgramiv glGetProgramiv;
  PfnGetProgramInfoLog glGetProgramInfoLog;
  PfnUseProgram glUseProgram;
  PfnDeleteProgram glDeleteProgram;
  PfnGetUniformLocation glGetUniformLocation;
  PfnUniform2f glUniform2f;
  PfnUniform1i glUniform1i;
  PfnGenVertexArrays glGenVertexArrays;
  PfnBindVertexArray glBindVertexArray;
  PfnDeleteVertexArrays glDeleteVertexArrays;
  PfnEnableVertexAttribArray glEnableVertexAttribArray;
  PfnVertexAttribPointer glVertexAttribPointer;
  PfnActiveTexture glActiveTexture;  // slot 27
};
static_assert(sizeof(ModernGlApi) == 28 * sizeof(GlProc), "ModernGlApi has 28 slots");

using LegacyBufferApi = BufferEntryPoints;

// The probe badge's process-wide table.
extern LegacyBufferApi g_legacyBuffers;

// Name to entry point: wglGetProcAddress, and for its non-answers (0, 1, 2,
// 3, -1) the export of the already loaded opengl32.dll. Null = unresolved.
GlProc ResolveGlEntry(const char *name);

// Stores ResolveGlEntry(name) into *slot, null included; true when non-null.
template <typename Fn>
bool LoadGlEntry(const char *name, Fn *slot) {
  if (slot == nullptr) return false;
  *slot = reinterpret_cast<Fn>(ResolveGlEntry(name));
  return *slot != nullptr;
}

// Loads glGenBuffers, glBindBuffer, glBufferData, glDeleteBuffers (stopping at
// the first that fails), then glBufferSubData when asked for.
bool LoadBufferEntryPoints(BufferEntryPoints *group, bool withSubData);

// Fills *table with all 28 entry points, or leaves it as it was.
bool LoadModernGlApi(ModernGlApi *table);

// Fills g_legacyBuffers without glBufferSubData.
bool LoadLegacyBufferApi();

// True when glGetString(GL_VERSION) begins with major.minor at or above the
// wanted version; IsGl33OrLater asks for 3.3.
bool GlVersionAtLeast(long wantMajor, long wantMinor);
bool IsGl33OrLater();

// True when the current context has no fixed-function pipeline, so that the
// attribute stack, the matrix stack, immediate mode and the fixed-function
// queries are errors there: a core profile (3.2 and later), a
// forward-compatible context (3.0 and later), or a 3.1 context without
// GL_ARB_compatibility. Asks only what the context's version knows, so it
// raises no GL error itself.
bool LacksFixedFunction();

// The most extension names read one by one; drivers list a few hundred, and a
// count beyond this one is taken as this one.
constexpr GLint kMaxIndexedExtensions = 4096;

// Calls visit(name, data) for each extension name the current context lists
// one by one (glGetStringi up to GL_NUM_EXTENSIONS, OpenGL 3.0 and later),
// null names skipped. False when glGetStringi does not resolve.
bool ForEachIndexedExtension(void (*visit)(const char *name, void *data), void *data);

}  // namespace kv
