// Refreshes the companion's state record from the current context and the
// runtime counters, once per accepted frame. Queries only: no log line, no
// GL state change, no error query.
#include "KelvaneOpenGL.h"
#include "companion/runtime.h"
#include "gl/gl_api.h"
#include "modern/backend.h"
#include "observer/observer.h"

namespace kv {

namespace {

// Copies at most size - 1 characters and always terminates; bytes after the
// NUL keep whatever they held.
template <size_t N>
void CopyBounded(char (&field)[N], const char *text) {
  size_t i = 0;
  for (; i + 1 < N && text[i] != '\0'; ++i) field[i] = text[i];
  field[i] = '\0';
}

#define KV_EXTENSION_BIT(token, bit) {token, sizeof(token) - 1, bit}
constexpr ExtensionBit kExtensionBits[] = {
    KV_EXTENSION_BIT("GL_ARB_framebuffer_object", kCapFramebufferObject),
    KV_EXTENSION_BIT("GL_EXT_texture_filter_anisotropic", kCapAnisotropicFiltering),
    KV_EXTENSION_BIT("GL_ARB_timer_query", kCapTimerQuery),
    KV_EXTENSION_BIT("GL_ARB_buffer_storage", kCapBufferStorage),
    KV_EXTENSION_BIT("GL_ARB_direct_state_access", kCapDirectStateAccess),
};
#undef KV_EXTENSION_BIT

uint32_t BuildCapabilityMask() {
  const char *extensions = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
  uint32_t mask = 0;
  if (ResolveGlEntry("glGenBuffers") != nullptr) mask |= kCapBufferObjects;
  if (ResolveGlEntry("glCreateShader") != nullptr) mask |= kCapShaderObjects;
  if (extensions != nullptr)
    mask |= KeptExtensionTokenBits(g_keptExtensionBits, extensions, kExtensionBits,
                                   sizeof kExtensionBits / sizeof kExtensionBits[0]);
  return mask;
}

}  // namespace

KeptExtensionBits g_keptExtensionBits;

const char *GlTextOrUnavailable(GLenum name) {
  const char *text = reinterpret_cast<const char *>(glGetString(name));
  return text != nullptr ? text : "unavailable";
}

void RefreshStateSnapshot(uint32_t route) {
  KelvaneOpenGL_State &snap = g_runtime.snapshot;
  snap.size = kStateSize;
  snap.version = kAbiVersion;
  snap.initialized = g_runtime.initialized.load() != 0 ? 1u : 0u;
  snap.frames = g_runtime.frames.load();
  snap.route = route;
  snap.gpuClass = g_runtime.gpuDedicated ? 2u : 1u;

  GLint maxTextureSize = 0;
  GLint textureUnits = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &textureUnits);
  snap.maxTextureSize = maxTextureSize > 0 ? maxTextureSize : 0;
  snap.textureUnits = textureUnits > 0 ? textureUnits : 0;

  snap.capabilityMask = BuildCapabilityMask();
  snap.modernActive = ModernBackendActiveHere() ? 1u : 0u;
  snap.modernDraws = g_runtime.modernDraws.load();
  snap.vertices = g_runtime.vertices.load();
  snap.fallbacks = g_runtime.fallbacks.load();

  CopyBounded(snap.vendor, GlTextOrUnavailable(GL_VENDOR));
  CopyBounded(snap.renderer, GlTextOrUnavailable(GL_RENDERER));
  CopyBounded(snap.glVersion, GlTextOrUnavailable(GL_VERSION));
}

}  // namespace kv
