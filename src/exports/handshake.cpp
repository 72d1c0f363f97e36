// The version handshake: stateless, callable from any thread at any time.
#include "KelvaneOpenGL.h"

extern "C" KELVANE_API uint32_t KELVANE_CALL KelvaneOpenGL_Handshake(uint32_t interfaceVersion,
                                                                     uint32_t hostVersion) {
  if (interfaceVersion != kAbiVersion || hostVersion < kMinHostVersion) return 0;
  return kHandshakeAnswer;
}
