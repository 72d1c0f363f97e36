// Labels and debug groups through GL_KHR_debug, asked once per context.
#include "gl/debug_annotations.h"

#include <string.h>

namespace kv {

DebugAnnotationApi g_debugAnnotations;

namespace {

constexpr char kExtension[] = "GL_KHR_debug";

// A whole word of the extension string (words are separated by spaces or
// tabs). Asked only of contexts with the fixed-function pipeline, where the
// one string is still there.
bool ExtensionListed() {
  const char *p = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
  if (p == nullptr) return false;
  constexpr size_t kLength = sizeof kExtension - 1;
  while (*p != '\0') {
    while (*p == ' ' || *p == '\t') ++p;
    const char *word = p;
    while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
    if (static_cast<size_t>(p - word) == kLength && memcmp(word, kExtension, kLength) == 0)
      return true;
  }
  return false;
}

void Resolve(DebugAnnotationApi *api) {
  if (!GlVersionAtLeast(4, 3) && !ExtensionListed()) return;
  DebugAnnotationApi found = *api;
  if (!LoadGlEntry("glPushDebugGroup", &found.glPushDebugGroup) ||
      !LoadGlEntry("glPopDebugGroup", &found.glPopDebugGroup) ||
      !LoadGlEntry("glObjectLabel", &found.glObjectLabel))
    return;
  // Preset to 0 in case a query writes nothing: no group is pushed then.
  glGetIntegerv(GL_MAX_DEBUG_GROUP_STACK_DEPTH, &found.maxGroupDepth);
  glGetIntegerv(GL_MAX_DEBUG_MESSAGE_LENGTH, &found.maxMessageLength);
  *api = found;
}

}  // namespace

void ForgetDebugAnnotations() { g_debugAnnotations = DebugAnnotationApi{}; }

const DebugAnnotationApi *DebugAnnotationsHere() {
  HGLRC current = wglGetCurrentContext();
  if (current == nullptr) return nullptr;
  if (g_debugAnnotations.context != current) {
    ForgetDebugAnnotations();
    g_debugAnnotations.context = current;
    Resolve(&g_debugAnnotations);
  }
  return g_debugAnnotations.glPushDebugGroup != nullptr ? &g_debugAnnotations : nullptr;
}

void LabelObject(const DebugAnnotationApi &api, GLenum identifier, GLuint name,
                 const char *label) {
  if (name != 0) api.glObjectLabel(identifier, name, -1, label);
}

const DebugAnnotationApi *PushAnnotationGroup(const DebugAnnotationApi *api, const char *message) {
  if (api == nullptr) return nullptr;
  GLint depth = 0;
  glGetIntegerv(GL_DEBUG_GROUP_STACK_DEPTH, &depth);
  // A depth the query did not write counts as full, as does a message the
  // driver would refuse as too long (it must fit with its NUL).
  const size_t length = strlen(message);
  if (depth <= 0 || depth >= api->maxGroupDepth || api->maxMessageLength <= 0 ||
      length >= static_cast<size_t>(api->maxMessageLength))
    return nullptr;
  api->glPushDebugGroup(GL_DEBUG_SOURCE_THIRD_PARTY, 0, static_cast<GLsizei>(length), message);
  return api;
}

}  // namespace kv
