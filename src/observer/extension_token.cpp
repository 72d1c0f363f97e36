// The extension-token rule: a token counts only as a whole word of the
// extension string, words being separated by spaces or tabs. Matching whole
// words is the same as finding an occurrence with a separator (or the string's
// start) before it and a separator (or its end) after it, since no token holds
// a separator; walking the words once serves every token at the same time,
// which matters on drivers whose extension string runs to kilobytes. A
// context's string stays the same while it lives, so the bits of the last
// string are kept with a copy of it, and an unchanged string costs one
// comparison instead of the walk.
#include "observer/observer.h"

#include <string.h>

namespace kv {

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

// Calls visit(word, length) for every word of text, in order, until it
// answers false. Answers where the walk stopped: the NUL when it went through.
template <typename Visit>
const char *ForEachWord(const char *text, Visit visit) {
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
    if (p != word && !visit(word, static_cast<size_t>(p - word))) return p;
  }
  return p;
}

uint32_t WalkTokenBits(const char *extensions, const ExtensionBit *bits, size_t count,
                       size_t *length) {
  uint32_t mask = 0;
  const char *end = ForEachWord(extensions, [&](const char *word, size_t wordLength) {
    for (size_t i = 0; i < count; ++i)
      if (wordLength == bits[i].length && memcmp(word, bits[i].token, wordLength) == 0)
        mask |= bits[i].bit;
    return true;
  });
  *length = static_cast<size_t>(end - extensions);
  return mask;
}

// Sixteen bytes compared at once: one SSE2 register on x86-64, plain words
// where the target has no vector unit.
typedef uint64_t Lanes __attribute__((vector_size(16)));

// Sets in `differ` the bits where 16 bytes of text and copy differ. Part of
// SameText's aligned reads, which may pass text's NUL within their block:
// without the same attribute the address sanitizer would also keep this
// from being inlined there.
__attribute__((no_sanitize_address)) void AddDifference(Lanes &differ, const char *text,
                                                        const char *copy) {
  Lanes a;
  Lanes b;
  memcpy(&a, text, sizeof a);
  memcpy(&b, copy, sizeof b);
  differ |= a ^ b;
}

__attribute__((no_sanitize_address)) bool Differ16(const char *text, const char *copy) {
  Lanes differ = {0, 0};
  AddDifference(differ, text, copy);
  return (differ[0] | differ[1]) != 0;
}

bool AlignedTo(const char *p, size_t alignment) {
  return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

// True when text is exactly copy: its `length` characters, then the NUL.
//
// Byte by byte, the first differing byte ends the search, and copy holds no
// NUL before `length`, so text is never read past its NUL. Wider reads take
// 16 or 128 bytes at an address that is a multiple of their size: such a
// read never spans two pages, so reading all of the piece that holds text's
// NUL is safe, as in the C runtime's own string functions. The address
// sanitizer would count the bytes past the NUL as an overflow, hence the
// attribute. Not the C runtime's memcmp: on Windows that is a byte loop.
__attribute__((no_sanitize_address)) bool SameText(const char *text, const char *copy,
                                                   size_t length) {
  constexpr size_t kLane = sizeof(Lanes);
  constexpr size_t kBlock = 8 * kLane;
  const size_t end = length + 1;
  size_t i = 0;
  for (; i < end && !AlignedTo(text + i, kLane); ++i)
    if (text[i] != copy[i]) return false;
  for (; i + kLane <= end && !AlignedTo(text + i, kBlock); i += kLane)
    if (Differ16(text + i, copy + i)) return false;
  for (; i + kBlock <= end; i += kBlock) {
    Lanes differ = {0, 0};
#pragma GCC unroll 8
    for (size_t lane = 0; lane < kBlock; lane += kLane)
      AddDifference(differ, text + i + lane, copy + i + lane);
    if ((differ[0] | differ[1]) != 0) return false;
  }
  for (; i + kLane <= end; i += kLane)
    if (Differ16(text + i, copy + i)) return false;
  for (; i < end; ++i)
    if (text[i] != copy[i]) return false;
  return true;
}

// Answers whether kept held text and, when it did, its mask; false also when
// a caller is replacing the copy right now.
bool ReadKept(KeptExtensionBits &kept, const char *text, uint32_t *mask) {
  uint32_t users = kept.users.load();
  do {
    if ((users & KeptExtensionBits::kWriting) != 0) return false;
  } while (!kept.users.compare_exchange_weak(users, users + 1));
  const bool same = kept.kept && SameText(text, kept.copy, kept.length);
  if (same) *mask = kept.mask;
  kept.users.fetch_sub(1);
  return same;
}

// Keeps text and its mask, or forgets the last string when text is too long
// to keep, so that the next call walks without comparing first. Skipped when
// another caller reads or writes the record right now.
void Keep(KeptExtensionBits &kept, const char *text, size_t length, uint32_t mask) {
  uint32_t idle = 0;
  if (!kept.users.compare_exchange_strong(idle, KeptExtensionBits::kWriting)) return;
  kept.kept = length < kKeptExtensionBytes;
  if (kept.kept) {
    memcpy(kept.copy, text, length + 1);
    kept.length = static_cast<uint32_t>(length);
    kept.mask = mask;
  }
  kept.users.store(0);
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

uint32_t KeptExtensionTokenBits(KeptExtensionBits &kept, const char *extensions,
                                const ExtensionBit *bits, size_t count) {
  uint32_t mask = 0;
  if (ReadKept(kept, extensions, &mask)) return mask;
  size_t length = 0;
  mask = WalkTokenBits(extensions, bits, count, &length);
  Keep(kept, extensions, length, mask);
  return mask;
}

}  // namespace kv
