// Extension names read one by one, matched against the capability table.
#include "gl/extension_bits.h"

#include <string.h>

#include "gl/gl_api.h"

namespace kv {

namespace {

void NoteTokenBit(const char *name, void *mask) {
  for (const ExtensionBit &bit : kExtensionBits)
    if (strcmp(name, bit.token) == 0) *static_cast<uint32_t *>(mask) |= bit.bit;
}

}  // namespace

uint32_t IndexedExtensionTokenBits() {
  uint32_t mask = 0;
  ForEachIndexedExtension(NoteTokenBit, &mask);
  return mask;
}

}  // namespace kv
