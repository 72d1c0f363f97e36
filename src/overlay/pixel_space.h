// What both badges share: the viewport and matrix-mode query, a
// pixel-space projection (origin at the viewport's upper-left corner, y down)
// pushed over the host's matrices and popped again, and the debugger
// annotations they use.
#pragma once

#include "gl/debug_annotations.h"
#include "platform/platform.h"

namespace kv {

// The attribute groups both badges push: current, line, depth buffer,
// viewport, transform, enable, colour buffer and texture.
constexpr GLbitfield kBadgeAttribMask = 0x47905;

struct BadgeFrame {
  GLint viewport[4];     // x, y, width, height; 0 when the query writes nothing
  GLint lastMatrixMode;  // GL_MODELVIEW when the query writes nothing
};

BadgeFrame QueryBadgeFrame();
// Pushes identity model-view and a pixel-space projection for the viewport.
void PushPixelSpace(const BadgeFrame &frame);
// Pops both matrices and sets the host's matrix mode back.
void PopPixelSpace(const BadgeFrame &frame);

// The current context's GL_KHR_debug entry points while GpuDebugAnnotations
// is on; null when it is off or the context has none.
const DebugAnnotationApi *BadgeAnnotations();

}  // namespace kv
