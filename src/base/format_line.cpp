// The DLL formats with the C runtime DLL's own _vsnprintf rather than
// MinGW-w64's snprintf: that one is either a printf engine linked into the
// image (which brings critical sections and atexit with it) or a wrapper that
// allocates to learn the length of a cut line. The lines use only %s and the
// l forms of d, u and X, which every C runtime formats alike. _vsnprintf
// leaves a cut text unterminated, so the last byte is set here.
#include "base/format_line.h"

#include <stdarg.h>
#include <stdio.h>

namespace kv {

void FormatLine(char *out, size_t size, const char *format, ...) {
  if (size == 0) return;
  va_list args;
  va_start(args, format);
#if defined(_WIN32) && !defined(KELVANE_STANDIN_PLATFORM)
  _vsnprintf(out, size - 1, format, args);
#else
  vsnprintf(out, size, format, args);
#endif
  va_end(args);
  out[size - 1] = '\0';
}

}  // namespace kv
