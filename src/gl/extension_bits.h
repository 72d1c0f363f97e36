// The capability bits that extension names set, read either from the one
// extension string or name by name. Shared by the snapshot and the context
// profile, which reads the names of contexts without the one string.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "KelvaneOpenGL.h"

namespace kv {

// A capability bit and the extension token (without separators) that sets it.
struct ExtensionBit {
  const char *token;
  size_t length;
  uint32_t bit;
};

#define KV_EXTENSION_BIT(token, bit) {token, sizeof(token) - 1, bit}
inline constexpr ExtensionBit kExtensionBits[] = {
    KV_EXTENSION_BIT("GL_ARB_framebuffer_object", kCapFramebufferObject),
    KV_EXTENSION_BIT("GL_EXT_texture_filter_anisotropic", kCapAnisotropicFiltering),
    KV_EXTENSION_BIT("GL_ARB_timer_query", kCapTimerQuery),
    KV_EXTENSION_BIT("GL_ARB_buffer_storage", kCapBufferStorage),
    KV_EXTENSION_BIT("GL_ARB_direct_state_access", kCapDirectStateAccess),
};
#undef KV_EXTENSION_BIT

inline constexpr size_t kExtensionBitCount = sizeof kExtensionBits / sizeof kExtensionBits[0];

// The capability bits of the extension names the current context lists one by
// one (OpenGL 3.0 and later); 0 when it lists none or cannot list them.
uint32_t IndexedExtensionTokenBits();

}  // namespace kv
