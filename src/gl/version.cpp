// What the current context's version text and profile say: its version
// against a wanted one, and whether it lacks the fixed-function pipeline.
#include <stdlib.h>
#include <string.h>

#include "gl/gl_api.h"

namespace kv {

namespace {

// Reads one decimal number as scanf's "%d" does (white space skipped, a sign
// allowed), but one that is out of range saturates instead of being
// undefined: a version text may hold any digits. False when there is none.
bool ReadNumber(const char *text, long *value, const char **end) {
  char *stop = nullptr;
  *value = strtol(text, &stop, 10);
  *end = stop;
  return stop != text;
}

// The version text begins "major.minor" (anything after the minor number,
// such as a release or vendor text, is ignored). False when it does not.
bool ReadGlVersion(long *major, long *minor) {
  const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
  if (version == nullptr) return false;
  const char *p = nullptr;
  return ReadNumber(version, major, &p) && *p == '.' && ReadNumber(p + 1, minor, &p);
}

}  // namespace

bool GlVersionAtLeast(long wantMajor, long wantMinor) {
  long major = 0;
  long minor = 0;
  if (!ReadGlVersion(&major, &minor)) return false;
  return major > wantMajor || (major == wantMajor && minor >= wantMinor);
}

bool IsGl33OrLater() { return GlVersionAtLeast(3, 3); }

bool ForEachIndexedExtension(void (*visit)(const char *name, void *data), void *data) {
  const PfnGetStringi getStringi =
      reinterpret_cast<PfnGetStringi>(ResolveGlEntry("glGetStringi"));
  if (getStringi == nullptr) return false;
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  if (count > kMaxIndexedExtensions) count = kMaxIndexedExtensions;
  for (GLint i = 0; i < count; ++i) {
    const char *name =
        reinterpret_cast<const char *>(getStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (name != nullptr) visit(name, data);
  }
  return true;
}

namespace {

void NoteCompatibility(const char *name, void *found) {
  if (strcmp(name, "GL_ARB_compatibility") == 0) *static_cast<bool *>(found) = true;
}

}  // namespace

// Each query is made only from the version that defines it, so that the
// answer costs no GL error: GL_CONTEXT_FLAGS from 3.0, GL_CONTEXT_PROFILE_MASK
// from 3.2, and on 3.1, which has no profiles, the extension list read name
// by name (its one-string form is gone where the fixed-function pipeline is).
bool LacksFixedFunction() {
  long major = 0;
  long minor = 0;
  if (!ReadGlVersion(&major, &minor) || major < 3) return false;
  GLint flags = 0;
  glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
  if ((flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT) != 0) return true;
  if (major == 3 && minor < 1) return false;
  if (major == 3 && minor == 1) {
    bool compatibility = false;
    // A 3.1 driver without glGetStringi cannot say: left alone, as the safe side.
    if (!ForEachIndexedExtension(NoteCompatibility, &compatibility)) return true;
    return !compatibility;
  }
  GLint mask = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
  return (mask & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
}

}  // namespace kv
