// The extension-token rule: a token counts only as a whole word of the
// extension string, words being separated by spaces or tabs. Matching whole
// words is the same as finding an occurrence with a separator (or the string's
// start) before it and a separator (or its end) after it, since no token holds
// a separator; walking the words once serves every token at the same time,
// which matters on drivers whose extension string runs to kilobytes.
#include "observer/observer.h"

#include <string.h>

namespace kv {

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

// Calls visit(word, length) for every word of text, in order, until it
// answers false.
template <typename Visit>
void ForEachWord(const char *text, Visit visit) {
  const char *p = text;
  while (*p != '\0') {
    while (IsSeparator(*p)) ++p;
    const char *word = p;
    // Separators and the NUL all lie at or below the space, so one compare
    // per character finds the word's end on the usual printable text.
    for (;;) {
      while (static_cast<unsigned char>(*p) > ' ') ++p;
      if (*p == '\0' || IsSeparator(*p)) break;
      ++p;  // another control character belongs to the word
    }
    if (p != word && !visit(word, static_cast<size_t>(p - word))) return;
  }
}

}  // namespace

bool HasExtensionToken(const char *extensions, const char *token) {
  const size_t length = strlen(token);
  bool found = false;
  ForEachWord(extensions, [&](const char *word, size_t wordLength) {
    found = wordLength == length && memcmp(word, token, length) == 0;
    return !found;
  });
  return found;
}

uint32_t ExtensionTokenBits(const char *extensions, const ExtensionBit *bits, size_t count) {
  uint32_t mask = 0;
  ForEachWord(extensions, [&](const char *word, size_t wordLength) {
    for (size_t i = 0; i < count; ++i)
      if (wordLength == bits[i].length && memcmp(word, bits[i].token, wordLength) == 0)
        mask |= bits[i].bit;
    return true;
  });
  return mask;
}

}  // namespace kv
