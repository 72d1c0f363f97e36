// GL_KHR_debug for the companion's own work: a label on each object it makes
// and one debug group around each of its draws, so that a frame captured in
// a GPU debugger tells the companion's calls from the host's. The callers
// ask for it only while the GpuDebugAnnotations setting is on, and only on
// contexts with the fixed-function pipeline (the only ones they draw on);
// with the setting off nothing here runs.
//
// The entry points are asked once per context and kept for the context last
// asked; a context without GL_KHR_debug simply gets no labels and no groups.
// Nothing here raises a GL error: labels go only on names that exist, and a
// group is pushed only while the stack has room.
#pragma once

#include "gl/gl_api.h"

namespace kv {

typedef void(KV_GLAPI *PfnPushDebugGroup)(GLenum source, GLuint id, GLsizei length,
                                          const GlChar *message);
typedef void(KV_GLAPI *PfnPopDebugGroup)(void);
typedef void(KV_GLAPI *PfnObjectLabel)(GLenum identifier, GLuint name, GLsizei length,
                                       const GlChar *label);

struct DebugAnnotationApi {
  HGLRC context;  // the context asked last; null = none yet
  // All three set, or all null where the context has no GL_KHR_debug.
  PfnPushDebugGroup glPushDebugGroup;
  PfnPopDebugGroup glPopDebugGroup;
  PfnObjectLabel glObjectLabel;
  GLint maxGroupDepth;     // GL_MAX_DEBUG_GROUP_STACK_DEPTH
  GLint maxMessageLength;  // GL_MAX_DEBUG_MESSAGE_LENGTH, with the NUL
};

extern DebugAnnotationApi g_debugAnnotations;

// The current context's entry points, asked on its first use; null when no
// context is current or it has no GL_KHR_debug (version 4.3, or the
// extension in its extension string).
const DebugAnnotationApi *DebugAnnotationsHere();

// Labels an object that exists as the driver sees it (a buffer or vertex
// array only once it has been bound).
void LabelObject(const DebugAnnotationApi &api, GLenum identifier, GLuint name,
                 const char *label);

// Pushes a third-party group named `message` unless the stack is full. Answers
// what PopAnnotationGroup needs, or null when nothing was pushed.
const DebugAnnotationApi *PushAnnotationGroup(const DebugAnnotationApi *api, const char *message);
inline void PopAnnotationGroup(const DebugAnnotationApi *group) {
  if (group != nullptr) group->glPopDebugGroup();
}

// Forgets the context asked last: at Initialize and Shutdown, since a new
// context may get an old handle.
void ForgetDebugAnnotations();

}  // namespace kv
