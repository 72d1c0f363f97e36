// A core-profile context (wglCreateContextAttribsARB, 4.5 core, debug) with
// both badges on and batches offered: the library declines every batch, skips
// the badges, says so in one line, and leaves the host's state as it found
// it. Errors are watched through the driver's debug output, which reports
// every error as it happens (glGetError would show only the first): the only
// ones the library may raise are those of the state queries its snapshot
// makes every frame, which a core profile does not know.
#include <string>
#include <utility>
#include <vector>

#include "batch_support.h"
#include "gl_state_recorder.h"
#include "host_gl.h"

namespace kvtest {
namespace {

const char kCoreLine[] =
    "core profile context: modern backend and diagnostic badges unavailable; legacy renderer "
    "retained";
const Rgba kBlue = {0, 0, 255, 255};

// The debug messages of type error received while `watching` is set.
struct DebugErrors {
  bool watching = false;
  std::vector<std::string> messages;
};
DebugErrors g_errors;

void APIENTRY OnDebugMessage(GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar *message,
                             const void *) {
  if (g_errors.watching && type == GL_DEBUG_TYPE_ERROR) g_errors.messages.emplace_back(message);
}

// The snapshot's two queries that a core profile refuses with
// GL_INVALID_ENUM: the fixed-function texture units and the one-string
// extension list.
bool IsDocumentedQueryError(const std::string &message) {
  return message.find("GL_MAX_TEXTURE_UNITS") != std::string::npos ||
         message.find("glGetString") != std::string::npos;
}

class CoreProfile : public KelvaneGlTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KelvaneGlTest::SetUp());
    // The newest core version the driver offers (softpipe stops at 3.3).
    for (auto [major, minor] : {std::pair{4, 5}, std::pair{3, 3}, std::pair{3, 2}}) {
      core_ = window_.CreateAttribsContext(major, minor, true, true);
      if (core_ != nullptr) break;
    }
    ASSERT_NE(core_, nullptr) << "no core debug context of version 3.2 or later";
    ASSERT_TRUE(window_.MakeCurrent(core_));
    GLint mask = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    ASSERT_EQ(mask & GL_CONTEXT_CORE_PROFILE_BIT, GL_CONTEXT_CORE_PROFILE_BIT);

    auto callback = GlProc<PFNGLDEBUGMESSAGECALLBACKPROC>("glDebugMessageCallback");
    ASSERT_NE(callback, nullptr);
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    callback(OnDebugMessage, nullptr);
    g_errors = DebugErrors{};

    ASSERT_TRUE(WriteSettingsFile({{"DiagnosticOverlay", "1"},
                                   {"BackendProbeOverlay", "1"},
                                   {"RequireDedicatedGpuForBackendProbe", "0"}}));
  }

  void TearDown() override {
    kv().Shutdown();  // with the core context current, as a host would
    g_errors.watching = false;
    window_.MakeCurrent(context_);
    window_.DestroyContext(core_);
    KelvaneGlTest::TearDown();
  }

  // A host state away from the defaults, in core-profile calls only.
  void ApplyHostState() {
    auto genVertexArrays = GlProc<PFNGLGENVERTEXARRAYSPROC>("glGenVertexArrays");
    auto bindVertexArray = GlProc<PFNGLBINDVERTEXARRAYPROC>("glBindVertexArray");
    auto blendFuncSeparate = GlProc<PFNGLBLENDFUNCSEPARATEPROC>("glBlendFuncSeparate");
    ASSERT_TRUE(genVertexArrays && bindVertexArray && blendFuncSeparate);
    GLuint vertexArray = 0;
    genVertexArrays(1, &vertexArray);
    bindVertexArray(vertexArray);
    glDisable(GL_BLEND);
    blendFuncSeparate(GL_ONE, GL_ZERO, GL_DST_COLOR, GL_ONE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_GEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(3, 4, 100, 90);
  }

  // Runs `call` with the debug output watched and answers the errors seen.
  template <typename Call>
  std::vector<std::string> Watched(Call call) {
    g_errors.messages.clear();
    g_errors.watching = true;
    call();
    g_errors.watching = false;
    return g_errors.messages;
  }

  HGLRC core_ = nullptr;
};

TEST_F(CoreProfile, DeclinesBatchesSkipsBadgesAndLeavesStateAndErrorsAlone) {
  ASSERT_NO_FATAL_FAILURE(ApplyHostState());
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  const std::vector<BatchVertex> vertices = MakeRectTriangles(6, 0, 0, 32, 32, kBlue);
  const KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, kWidth, kHeight);
  const GlState before = RecordGlState();

  std::vector<std::string> unexpected;
  for (int frame = 0; frame < 5; ++frame) {
    int32_t drawn = -1;
    for (const std::string &error : Watched([&] { drawn = kv().DrawBatch(&batch); }))
      unexpected.push_back("DrawBatch: " + error);
    EXPECT_EQ(drawn, 0) << "frame " << frame;
    const KelvaneOpenGL_FrameInfo info = MakeFrameInfo(1);
    for (const std::string &error : Watched([&] { kv().OnFrame(&info); }))
      if (!IsDocumentedQueryError(error)) unexpected.push_back("OnFrame: " + error);
    const std::string changed = DescribeGlStateDiff(before, RecordGlState());
    ASSERT_TRUE(changed.empty()) << "frame " << frame << " changed the host's state:\n" << changed;
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.size() << " errors, the first: " << unexpected[0];

  EXPECT_EQ(CountLinesEqual(kCoreLine), 1u);
  EXPECT_EQ(CountLinesStartingWith("diagnostic overlay"), 0u);
  EXPECT_EQ(CountLinesStartingWith("legacy VBO probe"), 0u);
  EXPECT_EQ(CountLinesStartingWith("modern "), 0u);
  const KelvaneOpenGL_State state = QueryStateOrFail();
  EXPECT_EQ(state.fallbacks, 5);
  EXPECT_EQ(state.modernDraws, 0);
  EXPECT_EQ(state.modernActive, 0u);
  EXPECT_EQ(state.frames, 5);
}

}  // namespace
}  // namespace kvtest
