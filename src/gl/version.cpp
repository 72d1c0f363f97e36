// Whether the current context reports OpenGL 3.3 or later.
#include <stdio.h>

#include "gl/gl_api.h"

namespace kv {

bool IsGl33OrLater() {
  const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
  if (version == nullptr) return false;
  int major = 0;
  int minor = 0;
  if (sscanf(version, "%d.%d", &major, &minor) != 2) return false;
  return major > 3 || (major == 3 && minor >= 3);
}

}  // namespace kv
