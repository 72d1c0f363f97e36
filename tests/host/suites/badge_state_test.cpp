// Frames that draw the badges leave the host's OpenGL state exactly as they
// found it, for two kinds of host: a modern one with its own program and
// vertex array (UnusualHostState), and a legacy one drawing from client
// memory with vertex array 0 and a buffer of its own bound. The whole state
// is recorded before and after each frame and compared item by item; the
// frame must add no GL error and must leave a host's pending error pending.
#include <windows.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

#include "badge_test.h"
#include "gl_state_recorder.h"
#include "host_gl.h"
#include "image_compare.h"
#include "unusual_host_state.h"

namespace kvtest {
namespace {

// A legacy host between two of its draws: client arrays in its own memory,
// its streaming buffer still bound, and state far from the defaults. Its
// objects go with the test's context.
class LegacyClientArrayHost {
 public:
  bool Apply(std::string *error) {
    const HostGl &gl = Gl();
    gl.BindVertexArray(0);
    gl.GenBuffers(1, &buffer_);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer_);
    gl.BufferData(GL_ARRAY_BUFFER, 1024, nullptr, GL_STREAM_DRAW);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, positions_);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours_);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer_);

    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    const uint8_t texel[4] = {90, 30, 200, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(2, 1, 250, 253);  // holds the badge's corner, so both badges draw
    glDisable(GL_BLEND);
    glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_DST_ALPHA);
    glColor4f(0.1f, 0.7f, 0.3f, 0.45f);
    glLineWidth(3.0f);
    glViewport(3, 5, 240, 230);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 640, 480, 0, -5, 5);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(12, 7, 0);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(2, 3, 1);

    if (glGetError() != GL_NO_ERROR) {
      *error = "setting the legacy host state raised a GL error";
      return false;
    }
    return true;
  }

 private:
  GLuint buffer_ = 0;
  GLuint texture_ = 0;
  float positions_[9] = {};
  uint8_t colours_[12] = {};
};

enum class Host { Modern, Legacy };

struct Case {
  const char *name;
  std::vector<SettingsKey> settings;
  Host host;
};

const std::vector<SettingsKey> kDiagnostic = {{"DiagnosticOverlay", "1"}};
const std::vector<SettingsKey> kProbe = {{"BackendProbeOverlay", "1"}, {"RequireDedicatedGpuForBackendProbe", "0"}};
const std::vector<SettingsKey> kBoth = {
    {"DiagnosticOverlay", "1"}, {"BackendProbeOverlay", "1"}, {"RequireDedicatedGpuForBackendProbe", "0"}};

class BadgeState : public BadgeTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(BadgeTest::SetUp());
    ASSERT_TRUE(HostGlComplete());
    ASSERT_TRUE(WriteSettingsFile(GetParam().settings));
    ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
    std::string error;
    const bool applied = GetParam().host == Host::Modern ? modern_.Apply(&error) : legacy_.Apply(&error);
    ASSERT_TRUE(applied) << error;
  }

  UnusualHostState modern_;
  LegacyClientArrayHost legacy_;
};

TEST_P(BadgeState, FramesLeaveTheHostStateAsFound) {
  // The first frame makes the probe's buffer; the second is an ordinary one.
  for (int frame = 1; frame <= 2; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ClearColourBuffer(kClear);
    const Image cleared = ReadBackBuffer(kWidth, kHeight);
    const GlState before = RecordGlState();
    RunFrames(1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(DescribeGlStateDiff(before, RecordGlState()), "");
    // Without this the comparison could pass because nothing was drawn.
    EXPECT_GT(CompareImages(ReadBackBuffer(kWidth, kHeight), cleared, 0).pixelsOver, 0)
        << "the badges drew nothing";
  }
}

TEST_P(BadgeState, HostsPendingErrorStaysPending) {
  glEnable(0x1234);  // not a capability: GL_INVALID_ENUM
  RunFrames(1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

std::string CaseName(const ::testing::TestParamInfo<Case> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Badges, BadgeState,
                         ::testing::Values(Case{"diagnostic_modern_host", kDiagnostic, Host::Modern},
                                           Case{"diagnostic_legacy_host", kDiagnostic, Host::Legacy},
                                           Case{"probe_modern_host", kProbe, Host::Modern},
                                           Case{"probe_legacy_host", kProbe, Host::Legacy},
                                           Case{"both_modern_host", kBoth, Host::Modern},
                                           Case{"both_legacy_host", kBoth, Host::Legacy}),
                         CaseName);

}  // namespace
}  // namespace kvtest
