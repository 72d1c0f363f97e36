// The diagnostic badge: a dark square with three green bars, 14 pixels in
// from the upper-left corner of the viewport, drawn in immediate mode. Not
// clipped by the host's scissor; everything it changes is pushed and popped.
#include "overlay/badges.h"
#include "overlay/pixel_space.h"

namespace kv {

namespace {

constexpr GLint kMinViewport = 48;

struct Corner {
  GLint x, y;
};

constexpr Corner kBackground[4] = {{14, 14}, {48, 14}, {48, 48}, {14, 48}};
constexpr Corner kBars[12] = {{19, 20}, {43, 20}, {43, 24}, {19, 24},   // bar 1
                              {19, 29}, {39, 29}, {39, 33}, {19, 33},   // bar 2
                              {19, 38}, {34, 38}, {34, 42}, {19, 42}};  // bar 3

template <size_t N>
void DrawQuads(const Corner (&corners)[N]) {
  glBegin(GL_QUADS);
  for (const Corner &c : corners) glVertex2i(c.x, c.y);
  glEnd();
}

}  // namespace

void DrawDiagnosticBadge() {
  const BadgeFrame frame = QueryBadgeFrame();
  if (frame.viewport[2] < kMinViewport || frame.viewport[3] < kMinViewport) return;

  glPushAttrib(kBadgeAttribMask);
  PushPixelSpace(frame);
  const DebugAnnotationApi *group =
      PushAnnotationGroup(BadgeAnnotations(), "KelvaneOpenGL diagnostic badge");

  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  glColor4ub(12, 20, 14, 210);
  DrawQuads(kBackground);
  glColor4ub(91, 255, 124, 255);
  DrawQuads(kBars);

  PopAnnotationGroup(group);
  PopPixelSpace(frame);
  glPopAttrib();
}

}  // namespace kv
