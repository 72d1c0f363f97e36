// The extension-token rule: a token counts only as a whole word of the
// extension string, words being separated by spaces or tabs.
#include "observer/observer.h"

#include <string.h>

namespace kv {

namespace {
bool IsSeparator(char c) { return c == ' ' || c == '\t'; }
}  // namespace

bool HasExtensionToken(const char *extensions, const char *token) {
  const size_t length = strlen(token);
  const char *found = strstr(extensions, token);
  while (found != nullptr) {
    const char *end = found + length;
    const bool startsWord = found == extensions || IsSeparator(found[-1]);
    const bool endsWord = *end == '\0' || IsSeparator(*end);
    if (startsWord && endsWord) return true;
    found = strstr(end, token);
  }
  return false;
}

}  // namespace kv
