// The probe badge as it lands on screen: the blue badge at the viewport's
// upper-left corner, drawn over the green one when both are on, clipped by
// the host's scissor, left out for viewports under 64 pixels and on a
// software GPU when a dedicated one is required. One frame with both badges
// over a host-drawn scene is saved as a picture for a person to look at.
#include <windows.h>
#include <GL/gl.h>

#include <string>
#include <vector>

#include "badge_test.h"
#include "overlay_lines.h"

namespace kvtest {
namespace {

const std::vector<SettingsKey> kProbeOn = {{"BackendProbeOverlay", "1"},
                                           {"RequireDedicatedGpuForBackendProbe", "0"}};
const std::vector<SettingsKey> kBothOn = {{"DiagnosticOverlay", "1"},
                                          {"BackendProbeOverlay", "1"},
                                          {"RequireDedicatedGpuForBackendProbe", "0"}};

// A host's own frame: a vertical gradient with an opaque stripe and a block
// crossing the badge's corner, drawn in pixel space; the host's matrices and
// enables are put back.
void DrawHostScene(int width, int height) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, width, height, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glBegin(GL_QUADS);
  glColor3ub(30, 40, 110);
  glVertex2i(0, 0);
  glVertex2i(width, 0);
  glColor3ub(240, 170, 60);
  glVertex2i(width, height);
  glVertex2i(0, height);
  glColor3ub(250, 250, 250);  // a stripe through the middle bar
  glVertex2i(0, 30);
  glVertex2i(width, 30);
  glVertex2i(width, 34);
  glVertex2i(0, 34);
  glColor3ub(220, 30, 30);  // a block over the right part of the square
  glVertex2i(40, 0);
  glVertex2i(70, 0);
  glVertex2i(70, 90);
  glVertex2i(40, 90);
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

class ProbeBadge : public BadgeTest {};

TEST_F(ProbeBadge, DrawnAtTheViewportsUpperLeftCorner) {
  ASSERT_TRUE(WriteSettingsFile(kProbeOn));
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  const struct {
    const char *label;
    GLint x, y;
    GLsizei width, height;
    bool drawn;
  } kViewports[] = {
      // Too small first: the buffer is not made yet, and nothing may be drawn.
      {"63 x 1000", 0, kHeight - 1000, 63, 1000, false},
      {"1000 x 63", 0, kHeight - 63, 1000, 63, false},
      {"whole window", 0, 0, kWidth, kHeight, true},
      {"offset 100,50", 100, 50, 150, 180, true},
      {"64 x 64, the smallest drawn", 0, kHeight - 64, 64, 64, true},
      {"63 x 1000 after drawing", 0, kHeight - 1000, 63, 1000, false},
  };
  for (const auto &v : kViewports) {
    SCOPED_TRACE(v.label);
    glViewport(v.x, v.y, v.width, v.height);
    ClearColourBuffer(kClear);
    const std::vector<const BadgeLook *> layers =
        v.drawn ? std::vector<const BadgeLook *>{&kProbeLook} : std::vector<const BadgeLook *>{};
    EXPECT_EQ(MismatchAfterFrame(ViewportCorner(v.x, v.y, v.height, kHeight), layers), "");
  }
  EXPECT_EQ(CountLinesEqual(kProbeEnabledLine), 1u);
  EXPECT_EQ(CountLinesEqual(kProbeSkippedLine), 0u);
}

TEST_F(ProbeBadge, DrawnOverTheDiagnosticBadge) {
  ASSERT_TRUE(WriteSettingsFile(kBothOn));
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  DrawHostScene(kWidth, kHeight);

  EXPECT_EQ(MismatchAfterFrame({0, 0}, {&kDiagnosticLook, &kProbeLook}), "");
  SaveBackBuffer("both-badges");
}

TEST_F(ProbeBadge, HostScissorClipsIt) {
  ASSERT_TRUE(WriteSettingsFile(kBothOn));
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  const struct {
    const char *label;
    GLint box[4];
    std::vector<const BadgeLook *> layers;
  } kCases[] = {
      {"box excluding the corner", {128, 0, 128, 128}, {&kDiagnosticLook}},
      {"box holding the whole window", {0, 0, kWidth, kHeight}, {&kDiagnosticLook, &kProbeLook}},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.label);
    ClearColourBuffer(kClear);
    glEnable(GL_SCISSOR_TEST);
    glScissor(c.box[0], c.box[1], c.box[2], c.box[3]);
    EXPECT_EQ(MismatchAfterFrame({0, 0}, c.layers), "");
  }
}

TEST_F(ProbeBadge, SkippedOnASoftwareGpuWhenADedicatedOneIsRequired) {
  const std::string renderer = GlText(GL_RENDERER);
  if (!IsSoftwareRenderer(renderer)) GTEST_SKIP() << "needs a software renderer, not " << renderer;
  const struct {
    const char *label;
    std::vector<SettingsKey> keys;
  } kCases[] = {
      {"RequireDedicatedGpuForBackendProbe=1", {{"BackendProbeOverlay", "1"}, {"RequireDedicatedGpuForBackendProbe", "1"}}},
      {"RequireDedicatedGpuForBackendProbe missing (on)", {{"BackendProbeOverlay", "1"}}},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.label);
    kv().Shutdown();
    ClearCapturedLines();
    ASSERT_TRUE(WriteSettingsFile(c.keys));
    ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
    for (int frame = 1; frame <= 3; ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      ClearColourBuffer(kClear);
      EXPECT_EQ(MismatchAfterFrame({0, 0}, {}), "");
    }
    EXPECT_EQ(CountLinesEqual(kProbeSkippedLine), 1u);
    EXPECT_EQ(CountLinesEqual(kProbeEnabledLine), 0u);
  }
}

}  // namespace
}  // namespace kvtest
