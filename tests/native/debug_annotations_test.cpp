// GpuDebugAnnotations against the stand-in, for what no real driver shows:
// which entry points are asked for and when, that the setting at 0 makes no
// GL_KHR_debug call at all, the exact place of the group and the labels in a
// batch's bracket, and the contexts and stacks on which nothing is pushed.
// The real driver's side (labels read back, the notices a host callback
// sees, the stack depth) is the Wine suite GpuDebugAnnotations.
#include <algorithm>
#include <string>
#include <vector>

#include "base/runtime.h"
#include "modern/backend.h"
#include "native_fixture.h"
#include "overlay/badges.h"
#include "settings/settings.h"

namespace {

constexpr GLenum kStackDepth = 0x826D;  // GL_DEBUG_GROUP_STACK_DEPTH

const char kBatchGroup[] = "glPushDebugGroup(0x8249,0,32,KelvaneOpenGL batch (3 vertices))";
const std::vector<std::string> kBatchLabels = {
    "glObjectLabel(0x82E2,401,-1,KelvaneOpenGL batch program)",
    "glObjectLabel(0x8074,201,-1,KelvaneOpenGL batch vertex array)",
    "glObjectLabel(0x82E0,101,-1,KelvaneOpenGL batch buffer)"};

// Calls that only GL_KHR_debug makes or needs: its three entry points asked
// for or called, and its limits queried.
std::vector<std::string> DebugCalls() {
  std::vector<std::string> found;
  for (const std::string &call : standin::Calls()) {
    if (call.find("DebugGroup") != std::string::npos ||
        call.find("ObjectLabel") != std::string::npos || call == "glGetIntegerv(0x826C)" ||
        call == "glGetIntegerv(0x826D)" || call == "glGetIntegerv(0x9143)")
      found.push_back(call);
  }
  return found;
}

class DebugAnnotationsTest : public NativeTest {
 protected:
  void SetUp() override {
    NativeTest::SetUp();
    standin::SetProfileValue(L"GpuDebugAnnotations", 1);
    InitializeCompanion();
  }

  static int DrawTriangle() {
    const KelvaneOpenGL_BatchInfo batch = Triangle();
    return KelvaneOpenGL_DrawBatch(&batch);
  }
};

TEST_F(DebugAnnotationsTest, KeyAtZeroMakesNoDebugCallAnywhere) {
  standin::SetProfileValue(L"GpuDebugAnnotations", 0);
  standin::SetProfileValue(L"DiagnosticOverlay", 1);
  standin::SetProfileValue(L"BackendProbeOverlay", 1);
  standin::SetProfileValue(L"RequireDedicatedGpuForBackendProbe", 0);
  InitializeCompanion();

  const KelvaneOpenGL_FrameInfo frame = Frame(1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(DrawTriangle(), 1);
    KelvaneOpenGL_OnFrame(&frame);
  }
  EXPECT_FALSE(CallsStartingWith("glBegin(0x0007)").empty()) << "the diagnostic badge was drawn";
  EXPECT_FALSE(CallsStartingWith("glDrawArrays(0x0007").empty()) << "the probe badge was drawn";
  EXPECT_EQ(DebugCalls(), std::vector<std::string>{});
}

TEST_F(DebugAnnotationsTest, BatchGroupSitsInsideTheBracketAndLabelsComeOnce) {
  standin::SetInteger(GL_TEXTURE_BINDING_2D, 14);
  ASSERT_EQ(DrawTriangle(), 1);

  // The first batch on the context: entry points and limits asked once, the
  // three objects labelled, then the group, after the state is saved.
  const std::vector<std::string> first = DebugCalls();
  const std::vector<std::string> expectedFirst = {
      "wglGetProcAddress(glPushDebugGroup)", "wglGetProcAddress(glPopDebugGroup)",
      "wglGetProcAddress(glObjectLabel)", "glGetIntegerv(0x826C)", "glGetIntegerv(0x9143)",
      kBatchLabels[0], kBatchLabels[1], kBatchLabels[2], "glGetIntegerv(0x826D)", kBatchGroup,
      "glPopDebugGroup()"};
  EXPECT_EQ(first, expectedFirst);

  // Within the bracket: pushed right after unit 0's binding is saved, popped
  // right before it is restored.
  standin::ClearCalls();
  ASSERT_EQ(DrawTriangle(), 1);
  const std::vector<std::string> gl = GlCalls();
  const std::vector<std::string> around = {"glGetIntegerv(0x8069)", "glGetIntegerv(0x826D)",
                                           kBatchGroup, "glEnable(0x0BE2)"};
  EXPECT_NE(std::search(gl.begin(), gl.end(), around.begin(), around.end()), gl.end());
  const std::vector<std::string> closing = {"glDrawArrays(0x0004,0,3)", "glPopDebugGroup()",
                                            "glBindTexture(0x0DE1,14)"};
  EXPECT_NE(std::search(gl.begin(), gl.end(), closing.begin(), closing.end()), gl.end());
  EXPECT_EQ(DebugCalls(), (std::vector<std::string>{"glGetIntegerv(0x826D)", kBatchGroup,
                                                    "glPopDebugGroup()"}))
      << "the second batch asks and labels nothing again";
}

TEST_F(DebugAnnotationsTest, ALateDeclineStillPopsBeforeRestoring) {
  ASSERT_EQ(DrawTriangle(), 1);
  standin::ClearCalls();
  kv::g_settings.ModernBackendMaxVertices = 0xFFFFFFFFu;
  KelvaneOpenGL_BatchInfo batch = Triangle();
  batch.vertexCount = 3221225472u;  // 20 bytes each wraps to 0: refused inside the bracket

  EXPECT_EQ(KelvaneOpenGL_DrawBatch(&batch), 0);

  const std::vector<std::string> gl = GlCalls();
  const std::vector<std::string> closing = {"glPopDebugGroup()", "glBindBuffer(0x8892,0)"};
  EXPECT_NE(std::search(gl.begin(), gl.end(), closing.begin(), closing.end()), gl.end());
  EXPECT_EQ(CountCalls("glPopDebugGroup()"), 1u);
}

TEST_F(DebugAnnotationsTest, ContextsWithoutKhrDebugGetNothing) {
  const struct {
    const char *name;
    const char *version;
    const char *extensions;
    const char *sentinelName;  // wglGetProcAddress answers 2 and opengl32 lacks it
    bool annotated;
  } cases[] = {
      {"4.3: core", "4.3 Stand-in", "", nullptr, true},
      {"4.2 without the extension", "4.2 Stand-in", "GL_ARB_debug_output", nullptr, false},
      {"3.3 with the extension", "3.3 Stand-in", "GL_ARB_foo GL_KHR_debug GL_ARB_bar", nullptr,
       true},
      {"3.3 with the extension last", "3.3 Stand-in", "GL_ARB_foo\tGL_KHR_debug", nullptr, true},
      {"only longer names", "3.3 Stand-in", "GL_KHR_debug_output xGL_KHR_debug", nullptr, false},
      {"no version text", nullptr, "GL_ARB_foo", nullptr, false},
      {"push answered by a sentinel", "4.5 Stand-in", "", "glPushDebugGroup", false},
      {"label answered by a sentinel", "4.5 Stand-in", "", "glObjectLabel", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    kv::g_settings.RequireOpenGL33 = false;  // a version text of none still draws
    standin::SetString(GL_VERSION, c.version);
    standin::SetString(GL_EXTENSIONS, c.extensions);
    if (c.sentinelName != nullptr) standin::SetWglAnswer(c.sentinelName, 2);

    EXPECT_EQ(DrawTriangle(), 1);
    EXPECT_EQ(DrawTriangle(), 1);
    EXPECT_EQ(CountCalls(kBatchGroup), c.annotated ? 2u : 0u);
    EXPECT_EQ(CountCalls("glPopDebugGroup()"), c.annotated ? 2u : 0u);
    EXPECT_EQ(CallsStartingWith("glObjectLabel").size(), c.annotated ? 3u : 0u);
    // Asked once for the context either way, however many batches follow.
    EXPECT_LE(CountCalls("wglGetProcAddress(glPushDebugGroup)"), 1u);
  }
}

TEST_F(DebugAnnotationsTest, NoGroupWhereTheStackHasNoRoom) {
  const struct {
    const char *name;
    std::vector<GLint> depth;  // empty: the query writes nothing
    GLint maxMessageLength;
    bool pushed;
  } cases[] = {
      {"one below the limit", {63}, 1024, true},
      {"at the limit", {64}, 1024, false},
      {"depth not written", {}, 1024, false},
      {"message one byte too long for its NUL", {1}, 32, false},
      {"message just fits", {1}, 33, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    standin::SetIntegers(kStackDepth, c.depth);
    standin::SetInteger(0x9143, c.maxMessageLength);

    EXPECT_EQ(DrawTriangle(), 1) << "the batch is drawn either way";
    EXPECT_EQ(CountCalls(kBatchGroup), c.pushed ? 1u : 0u);
    EXPECT_EQ(CountCalls("glPopDebugGroup()"), c.pushed ? 1u : 0u);
    EXPECT_EQ(CallsStartingWith("glObjectLabel").size(), 3u) << "labels need no stack";
  }
}

TEST_F(DebugAnnotationsTest, EachContextIsAskedOnceAndAgainAfterInitialize) {
  ASSERT_EQ(DrawTriangle(), 1);
  ASSERT_EQ(DrawTriangle(), 1);
  EXPECT_EQ(CountCalls("wglGetProcAddress(glPushDebugGroup)"), 1u);

  // Another context: the backend is built there anew, with its own labels.
  standin::SetCurrentContext(0x2);
  ASSERT_EQ(DrawTriangle(), 1);
  EXPECT_EQ(CountCalls("wglGetProcAddress(glPushDebugGroup)"), 2u);
  EXPECT_EQ(CallsStartingWith("glObjectLabel(0x82E2").size(), 2u);

  // A new initialization forgets the handle, which a new context may reuse.
  InitializeCompanion();
  ASSERT_EQ(DrawTriangle(), 1);
  EXPECT_EQ(CountCalls("wglGetProcAddress(glPushDebugGroup)"), 1u);
}

TEST_F(DebugAnnotationsTest, BadgesEachGetAGroupAndTheProbeBufferALabel) {
  kv::DrawDiagnosticBadge();
  kv::DrawLegacyProbeBadge();
  kv::DrawLegacyProbeBadge();

  EXPECT_EQ(CountCalls("glPushDebugGroup(0x8249,0,30,KelvaneOpenGL diagnostic badge)"), 1u);
  EXPECT_EQ(CountCalls("glPushDebugGroup(0x8249,0,25,KelvaneOpenGL probe badge)"), 2u);
  EXPECT_EQ(CountCalls("glPopDebugGroup()"), 3u);
  EXPECT_EQ(CallsStartingWith("glObjectLabel"),
            std::vector<std::string>{"glObjectLabel(0x82E0,101,-1,KelvaneOpenGL probe buffer)"});

  // The group opens after the matrices are pushed and closes before they are
  // popped, around the drawing and inside the attribute bracket.
  const std::vector<std::string> gl = GlCalls();
  const auto at = [&gl](const std::string &call) {
    return std::find(gl.begin(), gl.end(), call) - gl.begin();
  };
  const auto push = at("glPushDebugGroup(0x8249,0,30,KelvaneOpenGL diagnostic badge)");
  EXPECT_LT(at("glPushMatrix()"), push);
  EXPECT_LT(push, at("glBegin(0x0007)"));
  const auto firstPop = at("glPopDebugGroup()");
  EXPECT_EQ(gl[firstPop - 1], "glEnd()");
  EXPECT_EQ(gl[firstPop + 1], "glPopMatrix()");
}

}  // namespace
