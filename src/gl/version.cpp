// Whether the current context reports OpenGL 3.3 or later.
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

}  // namespace

// The version text begins "major.minor" (anything after the minor number,
// such as a release or vendor text, is ignored).
bool IsGl33OrLater() {
  const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
  if (version == nullptr) return false;
  long major = 0;
  long minor = 0;
  const char *p = nullptr;
  if (!ReadNumber(version, &major, &p) || *p != '.' || !ReadNumber(p + 1, &minor, &p))
    return false;
  return major > 3 || (major == 3 && minor >= 3);
}

}  // namespace kv
