// Refreshes the companion's state record from the current context and the
// runtime counters, once per accepted frame. Queries only: no log line, no
// GL state change, no error query, and no query the context does not know:
// where it lacks the fixed-function pipeline, the texture units are not
// asked and the extension names come one by one, once per context.
#include "KelvaneOpenGL.h"
#include "base/context_profile.h"
#include "base/runtime.h"
#include "gl/context_records.h"
#include "gl/extension_bits.h"
#include "gl/gl_api.h"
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

// `profile`: the current context's (the compatibility default when none is
// current, where the one-string query raises nothing either).
uint32_t BuildCapabilityMask(const ContextProfile &profile) {
  const char *extensions =
      profile.lacksFixedFunction ? nullptr
                                 : reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
  uint32_t mask = 0;
  if (ResolveGlEntry("glGenBuffers") != nullptr) mask |= kCapBufferObjects;
  if (ResolveGlEntry("glCreateShader") != nullptr) mask |= kCapShaderObjects;
  if (profile.lacksFixedFunction)
    mask |= profile.extensionBits;
  else if (extensions != nullptr)
    mask |= KeptExtensionTokenBits(g_keptExtensionBits, extensions, kExtensionBits,
                                   kExtensionBitCount);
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

  HGLRC current = wglGetCurrentContext();
  const ContextProfile profile =
      current != nullptr ? ContextProfileOf(current) : ContextProfile{false, 0};

  GLint maxTextureSize = 0;
  GLint textureUnits = 0;  // stays 0 where the fixed-function units do not exist
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
  if (!profile.lacksFixedFunction) glGetIntegerv(GL_MAX_TEXTURE_UNITS, &textureUnits);
  snap.maxTextureSize = maxTextureSize > 0 ? maxTextureSize : 0;
  snap.textureUnits = textureUnits > 0 ? textureUnits : 0;

  snap.capabilityMask = BuildCapabilityMask(profile);
  snap.modernActive = BackendReadyIn(current) ? 1u : 0u;
  snap.modernDraws = g_runtime.modernDraws.load();
  snap.vertices = g_runtime.vertices.load();
  snap.fallbacks = g_runtime.fallbacks.load();

  CopyBounded(snap.vendor, GlTextOrUnavailable(GL_VENDOR));
  CopyBounded(snap.renderer, GlTextOrUnavailable(GL_RENDERER));
  CopyBounded(snap.glVersion, GlTextOrUnavailable(GL_VERSION));
}

}  // namespace kv
