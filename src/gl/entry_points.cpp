// Turns GL function names into entry points and fills the two tables.
#include <stdint.h>

#include "gl/gl_api.h"

namespace kv {

// Filled in place by LoadLegacyBufferApi, so after a failed load the entries found before the
// missing one can stay set: go by the returned bool, not by a single pointer.
LegacyBufferApi g_legacyBuffers;

GlProc ResolveGlEntry(const char *name) {
  PROC answer = wglGetProcAddress(name);
  // Compared as a signed integer, so that the marker -1 is tested as plainly as 1, 2 and 3.
  const intptr_t value = reinterpret_cast<intptr_t>(answer);
  // Some drivers answer small markers or -1 instead of null for names they
  // leave to opengl32.dll itself (the GL 1.1 functions among them).
  if (value == 0 || value == 1 || value == 2 || value == 3 || value == -1) {
    // Takes no reference on the module, so there is nothing to free. For glGetString, say, the
    // driver may answer 0 and the DLL's own export is used.
    HMODULE opengl = GetModuleHandleW(L"opengl32.dll");
    if (opengl == nullptr) return nullptr;
    return reinterpret_cast<GlProc>(GetProcAddress(opengl, name));
  }
  return reinterpret_cast<GlProc>(answer);
}

bool LoadBufferEntryPoints(BufferEntryPoints *group, bool withSubData) {
  if (group == nullptr) return false;
  const bool core = LoadGlEntry("glGenBuffers", &group->glGenBuffers) &&
                    LoadGlEntry("glBindBuffer", &group->glBindBuffer) &&
                    LoadGlEntry("glBufferData", &group->glBufferData) &&
                    LoadGlEntry("glDeleteBuffers", &group->glDeleteBuffers);
  // Without withSubData the glBufferSubData slot is neither looked up nor written, and its absence
  // is no failure.
  if (!core || !withSubData) return core;
  return LoadGlEntry("glBufferSubData", &group->glBufferSubData);
}

bool LoadModernGlApi(ModernGlApi *table) {
  // Gathered in a local table, so that a failure at any name leaves the caller's table as it was.
  ModernGlApi api = {};
  if (!LoadBufferEntryPoints(&api.buffers, true)) return false;
  // These 23 names and the 5 buffer entries make the 28 of the table; the chain stops at the first
  // one missing.
  const bool all = LoadGlEntry("glCreateShader", &api.glCreateShader) &&
                   LoadGlEntry("glShaderSource", &api.glShaderSource) &&
                   LoadGlEntry("glCompileShader", &api.glCompileShader) &&
                   LoadGlEntry("glGetShaderiv", &api.glGetShaderiv) &&
                   LoadGlEntry("glGetShaderInfoLog", &api.glGetShaderInfoLog) &&
                   LoadGlEntry("glDeleteShader", &api.glDeleteShader) &&
                   LoadGlEntry("glCreateProgram", &api.glCreateProgram) &&
                   LoadGlEntry("glAttachShader", &api.glAttachShader) &&
                   LoadGlEntry("glBindAttribLocation", &api.glBindAttribLocation) &&
                   LoadGlEntry("glLinkProgram", &api.glLinkProgram) &&
                   LoadGlEntry("glGetProgramiv", &api.glGetProgramiv) &&
                   LoadGlEntry("glGetProgramInfoLog", &api.glGetProgramInfoLog) &&
                   LoadGlEntry("glUseProgram", &api.glUseProgram) &&
                   LoadGlEntry("glDeleteProgram", &api.glDeleteProgram) &&
                   LoadGlEntry("glGetUniformLocation", &api.glGetUniformLocation) &&
                   LoadGlEntry("glUniform2f", &api.glUniform2f) &&
                   LoadGlEntry("glUniform1i", &api.glUniform1i) &&
                   LoadGlEntry("glGenVertexArrays", &api.glGenVertexArrays) &&
                   LoadGlEntry("glBindVertexArray", &api.glBindVertexArray) &&
                   LoadGlEntry("glDeleteVertexArrays", &api.glDeleteVertexArrays) &&
                   LoadGlEntry("glEnableVertexAttribArray", &api.glEnableVertexAttribArray) &&
                   LoadGlEntry("glVertexAttribPointer", &api.glVertexAttribPointer) &&
                   LoadGlEntry("glActiveTexture", &api.glActiveTexture);
  if (!all) return false;
  *table = api;
  return true;
}

bool LoadLegacyBufferApi() { return LoadBufferEntryPoints(&g_legacyBuffers, false); }

}  // namespace kv
