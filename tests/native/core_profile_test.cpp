// Core-profile contexts: which version texts and profile masks make the
// companion leave a context alone, that the profile mask is asked only where
// it exists (3.2 and later), and that on a core context batches are declined
// before any state change, the badges skipped and one line sent per
// initialization and context, while the badge-free frame costs nothing more.
#include <string>
#include <vector>

#include "companion/runtime.h"
#include "modern/backend.h"
#include "native_fixture.h"

namespace {

using kv::g_runtime;

const char kCoreLine[] =
    "core profile context: modern backend and diagnostic badges unavailable; legacy renderer "
    "retained";
constexpr GLenum kProfileMask = 0x9126;

class CoreProfileTest : public NativeTest {
 protected:
  static void ScriptCoreContext() {
    standin::SetString(GL_VERSION, "4.5 (Core Profile) Stand-in");
    standin::SetInteger(kProfileMask, 0x1);
  }

  static void BadgesOn() {
    standin::SetProfileValue(L"DiagnosticOverlay", 1);
    standin::SetProfileValue(L"BackendProbeOverlay", 1);
    standin::SetProfileValue(L"RequireDedicatedGpuForBackendProbe", 0);
  }

  static void OnFrame() {
    const KelvaneOpenGL_FrameInfo frame = Frame(1);
    KelvaneOpenGL_OnFrame(&frame);
  }

  static size_t CountLines(const std::string &prefix) {
    size_t count = 0;
    for (const std::string &line : Lines()) count += line.compare(0, prefix.size(), prefix) == 0;
    return count;
  }
  static size_t CoreLines() { return CountLines(kCoreLine); }
};

TEST_F(CoreProfileTest, ProfileMaskIsAskedFromVersion32AndOnlyTheCoreBitCounts) {
  const struct {
    const char *version;  // null: glGetString answers null
    std::vector<GLint> mask;  // empty: the query writes nothing
    bool asked;
    bool core;
  } cases[] = {
      {"4.5 (Core Profile) Mesa", {0x1}, true, true},
      {"3.2.0 Core", {0x1}, true, true},
      {"4.6 Compatibility", {0x2}, true, false},
      {"3.3", {0x3}, true, true},  // both bits: the core bit decides
      {"4.5", {}, true, false},    // a mask that cannot be read counts as none
      {"3.1", {0x1}, false, false},
      {"2.1 Mesa", {0x1}, false, false},
      {"OpenGL ES 3.2", {0x1}, false, false},
      {nullptr, {0x1}, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.version != nullptr ? c.version : "null");
    SetUp();
    standin::SetProfileValue(L"RequireOpenGL33", 0);
    standin::SetString(GL_VERSION, c.version);
    standin::SetIntegers(kProfileMask, c.mask);
    InitializeCompanion();
    KelvaneOpenGL_BatchInfo batch = Triangle();

    EXPECT_EQ(KelvaneOpenGL_DrawBatch(&batch), c.core ? 0 : 1);

    EXPECT_EQ(CountCalls("glGetIntegerv(0x9126)"), c.asked ? 1u : 0u);
    EXPECT_EQ(CoreLines(), c.core ? 1u : 0u);
    EXPECT_EQ(g_runtime.fallbacks.load(), c.core ? 1 : 0);
  }
}

TEST_F(CoreProfileTest, BatchesAreDeclinedBeforeAnyStateChangeAndReportedOnce) {
  ScriptCoreContext();
  InitializeCompanion();
  KelvaneOpenGL_BatchInfo batch = Triangle();

  EXPECT_EQ(KelvaneOpenGL_DrawBatch(&batch), 0);
  EXPECT_EQ(GlCalls(), (std::vector<std::string>{"glGetString(0x1F02)", "glGetIntegerv(0x9126)"}));
  EXPECT_TRUE(CallsStartingWith("wglGetProcAddress").empty());
  EXPECT_EQ(Lines(), std::vector<std::string>{kCoreLine});
  EXPECT_EQ(kv::g_backend.failed, 1);

  // Later batches cost a context query, as on any failed context.
  standin::ClearCalls();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(KelvaneOpenGL_DrawBatch(&batch), 0);
  EXPECT_EQ(standin::Calls(), std::vector<std::string>(3, "wglGetCurrentContext()"));
  EXPECT_EQ(g_runtime.fallbacks.load(), 4);
  EXPECT_EQ(g_runtime.modernDraws.load(), 0);
  EXPECT_EQ(CoreLines(), 1u);
}

TEST_F(CoreProfileTest, BadgesAreSkippedWithOneLineForBatchesAndBadgesTogether) {
  ScriptCoreContext();
  BadgesOn();
  InitializeCompanion();
  for (int i = 0; i < 3; ++i) OnFrame();
  KelvaneOpenGL_BatchInfo batch = Triangle();
  EXPECT_EQ(KelvaneOpenGL_DrawBatch(&batch), 0);

  for (const char *drawing : {"glPushAttrib", "glPushClientAttrib", "glBegin", "glEnable",
                              "glDisable", "glColor4ub", "glMatrixMode", "glDrawArrays"})
    EXPECT_TRUE(CallsStartingWith(drawing).empty()) << drawing;
  EXPECT_EQ(CountCalls("glGetIntegerv(0x9126)"), 1u) << "asked once per context";
  EXPECT_EQ(Lines().back(), kCoreLine);
  EXPECT_EQ(CoreLines(), 1u);
  EXPECT_EQ(CountLines("diagnostic overlay"), 0u);
  EXPECT_EQ(CountLines("legacy VBO probe"), 0u);
  EXPECT_EQ(CountLines("modern backend"), 0u);
}

// With no badge on, a frame asks nothing about the profile: the per-frame
// cost is what it was.
TEST_F(CoreProfileTest, FrameWithoutBadgesAsksNothingMore) {
  ScriptCoreContext();
  InitializeCompanion();
  OnFrame();
  standin::ClearCalls();
  OnFrame();
  EXPECT_EQ(CountCalls("glGetIntegerv(0x9126)"), 0u);
  EXPECT_EQ(CountCalls("wglGetCurrentContext()"), 0u);
  EXPECT_EQ(CoreLines(), 0u);
}

// Once per initialization and context: again after Initialize and after a
// switch to another context and back, never twice in a row.
TEST_F(CoreProfileTest, LineComesAgainAfterInitializeAndAtEachContextSwitch) {
  ScriptCoreContext();
  BadgesOn();
  InitializeCompanion();
  OnFrame();
  OnFrame();
  EXPECT_EQ(CoreLines(), 1u);

  KelvaneOpenGL_InitInfo info = {};
  info.size = sizeof info;
  info.version = kAbiVersion;
  info.logFn = &NativeTest::CaptureLine;
  ASSERT_EQ(KelvaneOpenGL_Initialize(&info), 1);
  OnFrame();
  EXPECT_EQ(CoreLines(), 2u);

  // Context 0x2 is a compatibility one: its badges are drawn.
  standin::SetCurrentContext(0x2);
  standin::SetInteger(kProfileMask, 0x2);
  standin::ClearCalls();
  OnFrame();
  EXPECT_EQ(CountCalls("glPushClientAttrib(0x2)"), 1u);
  EXPECT_EQ(CoreLines(), 2u);

  standin::SetCurrentContext(0x1);
  standin::SetInteger(kProfileMask, 0x1);
  OnFrame();
  OnFrame();
  EXPECT_EQ(CoreLines(), 3u);
}

// Shutdown forgets the context: a new context may come with the same handle.
TEST_F(CoreProfileTest, ShutdownForgetsTheContextsProfile) {
  ScriptCoreContext();
  InitializeCompanion();
  KelvaneOpenGL_BatchInfo batch = Triangle();
  EXPECT_EQ(KelvaneOpenGL_DrawBatch(&batch), 0);
  KelvaneOpenGL_Shutdown();

  standin::SetInteger(kProfileMask, 0x2);
  InitializeCompanion();
  EXPECT_EQ(KelvaneOpenGL_DrawBatch(&batch), 1);
  EXPECT_EQ(CoreLines(), 0u);
}

}  // namespace
