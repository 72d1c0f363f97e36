// The diagnostic badge as it lands on screen: read back after a frame and
// compared pixel for pixel with the picture before it, with the badge blended
// over it at the viewport's upper-left corner (or, for a viewport too small,
// with nothing changed anywhere). The host's scissor does not clip it.
#include <windows.h>
#include <GL/gl.h>

#include <string>
#include <vector>

#include "badge_test.h"
#include "overlay_lines.h"

namespace kvtest {
namespace {


struct Viewport {
  const char *label;
  GLint x, y;
  GLsizei width, height;
  bool drawn;
};

class DiagnosticBadge : public BadgeTest {};

TEST_F(DiagnosticBadge, DrawnAtTheViewportsUpperLeftCorner) {
  ASSERT_TRUE(WriteSettingsFile({{"DiagnosticOverlay", "1"}}));
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  // Each viewport's top edge lies inside the window, so its corner is visible.
  const Viewport kViewports[] = {
      {"whole window", 0, 0, kWidth, kHeight, true},
      {"offset 100,50", 100, 50, 150, 180, true},
      {"48 x 48, the smallest drawn", 0, kHeight - 48, 48, 48, true},
      {"47 x 600", 0, kHeight - 600, 47, 600, false},
      {"600 x 47", 0, kHeight - 47, 600, 47, false},
      {"48 x 600", 0, kHeight - 600, 48, 600, true},
  };
  for (const Viewport &v : kViewports) {
    SCOPED_TRACE(v.label);
    glViewport(v.x, v.y, v.width, v.height);
    const std::vector<const BadgeLook *> layers =
        v.drawn ? std::vector<const BadgeLook *>{&kDiagnosticLook} : std::vector<const BadgeLook *>{};
    ClearColourBuffer(kClear);
    EXPECT_EQ(MismatchAfterFrame(ViewportCorner(v.x, v.y, v.height, kHeight), layers), "");
  }
  EXPECT_EQ(CountLinesEqual(kOverlayEnabledLine), 1u);
}

TEST_F(DiagnosticBadge, HostScissorDoesNotClipIt) {
  ASSERT_TRUE(WriteSettingsFile({{"DiagnosticOverlay", "1"}}));
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  ClearColourBuffer(kClear);
  glEnable(GL_SCISSOR_TEST);
  glScissor(128, 0, 128, 128);  // the lower-right quarter, far from the badge

  EXPECT_EQ(MismatchAfterFrame({0, 0}, {&kDiagnosticLook}), "");
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(DiagnosticBadge, NotDrawnWhileOff) {
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());  // no settings file
  ClearColourBuffer(kClear);
  EXPECT_EQ(MismatchAfterFrame({0, 0}, {}), "");
  EXPECT_EQ(CountLinesEqual(kOverlayEnabledLine), 0u);
}

}  // namespace
}  // namespace kvtest
