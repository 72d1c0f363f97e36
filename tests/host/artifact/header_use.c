/*
 * A host file that includes the header twice and uses every constant, with
 * names of its own that macros of the same spelling would break: a member
 * called kAbiVersion, and (in C++) a kStateSize of the host's namespace.
 */
#include "KelvaneOpenGL.h"
#include "KelvaneOpenGL.h"

struct HostRecord {
  unsigned kAbiVersion;
  unsigned kStateSize;
};

#ifdef __cplusplus
namespace host {
const unsigned kStateSize = 1;
}
#endif

unsigned HostUse(const struct HostRecord *record, const KelvaneOpenGL_State *state);
unsigned HostUse(const struct HostRecord *record, const KelvaneOpenGL_State *state) {
  unsigned flags = record->kAbiVersion + record->kStateSize;
  if (state->size == kStateSize && state->version == kAbiVersion) flags += kBatchTextured;
  if ((state->capabilityMask & kCapBufferObjects) != 0) flags += kCapDirectStateAccess;
  flags += record->kStateSize != 0 ? kBatchTextured : 0;
  if (KelvaneOpenGL_Handshake(kAbiVersion, kMinHostVersion) == kHandshakeAnswer) flags += 2;
#ifdef __cplusplus
  flags += host::kStateSize;
#endif
  return flags + KELVANE_OPENGL_VERSION_MAJOR * 100u + KELVANE_OPENGL_VERSION_MINOR * 10u +
         KELVANE_OPENGL_VERSION_PATCH;
}
