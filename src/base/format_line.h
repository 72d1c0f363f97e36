// Formats one log line into a fixed buffer of the caller, cut to fit and
// always terminated.
#pragma once

#include <stddef.h>

namespace kv {

#if defined(__GNUC__)
__attribute__((format(printf, 3, 4)))
#endif
void FormatLine(char *out, size_t size, const char *format, ...);

}  // namespace kv
