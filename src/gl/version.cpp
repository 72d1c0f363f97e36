// What the current context's version text and profile say: OpenGL 3.3 or
// later, and whether it is a core profile.
#include <stdlib.h>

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

bool IsGl33OrLater() {
  long major = 0;
  long minor = 0;
  if (!ReadGlVersion(&major, &minor)) return false;
  return major > 3 || (major == 3 && minor >= 3);
}

// GL_CONTEXT_PROFILE_MASK exists from OpenGL 3.2 on; an older context raises
// GL_INVALID_ENUM for it, so it is asked only where the version reaches 3.2.
bool IsCoreProfile() {
  long major = 0;
  long minor = 0;
  if (!ReadGlVersion(&major, &minor) || major < 3 || (major == 3 && minor < 2)) return false;
  GLint mask = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
  return (mask & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
}

}  // namespace kv
