// The probe badge's buffer object, one per context: two contexts on one
// window each get their own, made once and found again on every return, and
// the badge is right in both; Shutdown deletes the buffer of the context
// current then, and another context's stays with it for its next turn.
//
// The buffers are found by name: the contexts here are fresh and unshared,
// the test makes no buffer in them and draws no batch, so every buffer object
// in them is one the probe made. Mesa hands out names from 1 upwards, so a
// scan of the first names with glIsBuffer finds them all.
#include <windows.h>
#include <GL/gl.h>

#include <set>
#include <string>

#include "badge_test.h"
#include "host_gl.h"

namespace kvtest {
namespace {

constexpr GLuint kScannedNames = 1024;

std::set<GLuint> BufferNamesInCurrentContext() {
  std::set<GLuint> names;
  for (GLuint name = 1; name <= kScannedNames; ++name) {
    if (Gl().IsBuffer(name)) names.insert(name);
  }
  return names;
}

class ProbeBuffer : public BadgeTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(BadgeTest::SetUp());
    contextA_ = context_;
    contextB_ = window_.CreateLegacyContext();
    ASSERT_NE(contextB_, nullptr);
    ASSERT_TRUE(WriteSettingsFile({{"BackendProbeOverlay", "1"}, {"RequireDedicatedGpuForBackendProbe", "0"}}));
    ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  }

  // A frame with `context` current over a cleared window; "" when the probe
  // badge is on screen as expected.
  std::string FrameIn(HGLRC context) {
    if (!window_.MakeCurrent(context)) return "could not make the context current";
    ClearColourBuffer(kClear);
    return MismatchAfterFrame({0, 0}, {&kProbeLook});
  }

  std::set<GLuint> BufferNamesIn(HGLRC context) {
    EXPECT_TRUE(window_.MakeCurrent(context));
    return BufferNamesInCurrentContext();
  }

  HGLRC contextA_ = nullptr;
  HGLRC contextB_ = nullptr;
};

TEST_F(ProbeBuffer, EachContextGetsItsOwnAndOnlyTheOwnedOneIsDeleted) {
  EXPECT_EQ(FrameIn(contextA_), "");
  const std::set<GLuint> firstInA = BufferNamesIn(contextA_);
  ASSERT_EQ(firstInA.size(), 1u);
  EXPECT_EQ(FrameIn(contextA_), "");
  EXPECT_EQ(BufferNamesIn(contextA_), firstInA) << "a second frame in the same context reuses its buffer";

  EXPECT_EQ(FrameIn(contextB_), "");
  const std::set<GLuint> inB = BufferNamesIn(contextB_);
  EXPECT_EQ(inB.size(), 1u);
  EXPECT_EQ(BufferNamesIn(contextA_), firstInA) << "A's buffer is forgotten, not deleted, while B is current";

  // Back to A: its own buffer is found again. (Until 3.2.1 the probe held
  // one context's buffer and made A another one here.)
  for (int turn = 0; turn < 3; ++turn) {
    EXPECT_EQ(FrameIn(contextA_), "");
    EXPECT_EQ(FrameIn(contextB_), "");
  }
  EXPECT_EQ(BufferNamesIn(contextA_), firstInA);
  EXPECT_EQ(BufferNamesIn(contextB_), inB);

  // Shutdown with A current deletes A's buffer, only that one.
  ASSERT_TRUE(window_.MakeCurrent(contextA_));
  kv().Shutdown();
  EXPECT_TRUE(BufferNamesIn(contextA_).empty());
  EXPECT_EQ(BufferNamesIn(contextB_), inB);

  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  EXPECT_EQ(FrameIn(contextA_), "") << "drawn again after a new initialization";
  EXPECT_EQ(BufferNamesIn(contextA_).size(), 1u);
  EXPECT_EQ(FrameIn(contextB_), "");
  EXPECT_EQ(BufferNamesIn(contextB_), inB) << "B draws with the buffer it kept";
}

TEST_F(ProbeBuffer, NoBufferForAViewportTooSmallToDrawIn) {
  glViewport(0, kHeight - 1000, 63, 1000);
  RunFrames(2);
  EXPECT_TRUE(BufferNamesInCurrentContext().empty());

  glViewport(0, 0, kWidth, kHeight);
  RunFrames(1);
  EXPECT_EQ(BufferNamesInCurrentContext().size(), 1u);
}

TEST_F(ProbeBuffer, ShutdownWithoutItsContextCurrentDeletesNothing) {
  const struct {
    const char *label;
    bool otherContextCurrent;  // else none is current
  } kCases[] = {{"context B current", true}, {"no context current", false}};
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(FrameIn(contextA_), "");
    const std::set<GLuint> inA = BufferNamesIn(contextA_);
    ASSERT_FALSE(inA.empty());

    if (c.otherContextCurrent)
      ASSERT_TRUE(window_.MakeCurrent(contextB_));
    else
      GlWindow::ReleaseCurrent();
    kv().Shutdown();
    EXPECT_EQ(BufferNamesIn(contextA_), inA);

    // The buffer stays with A, which draws with it after the next
    // initialization. (Until 3.2.1 it was forgotten and a second one made.)
    ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
    EXPECT_EQ(FrameIn(contextA_), "");
    EXPECT_EQ(BufferNamesIn(contextA_), inA);
  }
  EXPECT_TRUE(BufferNamesIn(contextB_).empty()) << "no frame ran in B";
}

}  // namespace
}  // namespace kvtest
