/*
 * One queried frame serves both the push and the pop: its viewport sizes the projection, and its
 * matrix mode is restored last.
 */
#include "overlay/pixel_space.h"

#include "settings/settings.h"

namespace kv {

BadgeFrame QueryBadgeFrame() {
  BadgeFrame frame = {{0, 0, 0, 0}, GL_MODELVIEW};
  glGetIntegerv(GL_VIEWPORT, frame.viewport);
  glGetIntegerv(GL_MATRIX_MODE, &frame.lastMatrixMode);
  return frame;
}

void PushPixelSpace(const BadgeFrame &frame) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // Bottom is the height and top is 0, so y = 14 lands 14 pixels below the upper edge.
  glOrtho(0.0, static_cast<GLdouble>(frame.viewport[2]), static_cast<GLdouble>(frame.viewport[3]),
          0.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

void PopPixelSpace(const BadgeFrame &frame) {
  // Pops model-view first, relying on the mode the push left current.
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(static_cast<GLenum>(frame.lastMatrixMode));
}

const DebugAnnotationApi *BadgeAnnotations() {
  return g_settings.GpuDebugAnnotations ? DebugAnnotationsHere() : nullptr;
}

}  // namespace kv
