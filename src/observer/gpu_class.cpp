// Classifies the GPU as dedicated or integrated-or-software from the GL
// vendor and renderer texts: a plain case-insensitive substring search.
#include "observer/observer.h"

#include <string.h>

namespace kv {

namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool ContainsIgnoringCase(const char *text, const char *token) {
  const size_t tokenLength = strlen(token);
  const size_t textLength = strlen(text);
  for (size_t start = 0; start + tokenLength <= textLength; ++start) {
    size_t i = 0;
    while (i < tokenLength && AsciiLower(text[start + i]) == AsciiLower(token[i])) ++i;
    if (i == tokenLength) return true;
  }
  return false;
}

}  // namespace

bool ClassifyGpu(const char *vendor, const char *renderer) {
  // "AMD" and "ATI" alone count only in the vendor text; the renderer needs
  // the longer forms.
  return ContainsIgnoringCase(vendor, "NVIDIA") || ContainsIgnoringCase(vendor, "AMD") ||
         ContainsIgnoringCase(vendor, "ATI") || ContainsIgnoringCase(renderer, "NVIDIA") ||
         ContainsIgnoringCase(renderer, "AMD Radeon") ||
         ContainsIgnoringCase(renderer, "ATI Radeon");
}

}  // namespace kv
