// The modern backend where the driver cannot carry it, made so with Mesa's
// version overrides; each suite runs as its own ctest with the environment
// it needs and skips itself without it.
//
// BackendBelowGl33 (MESA_GL_VERSION_OVERRIDE=2.1): one "below OpenGL 3.3"
// line, every batch declined, and no retry on that context until a Shutdown.
//
// BackendGlslRejected (MESA_GL_VERSION_OVERRIDE=3.0,
// MESA_GLSL_VERSION_OVERRIDE=130, RequireOpenGL33=0 in the settings file):
// the vertex shader's compile failure with the driver's own log, then the
// program-creation line; the fragment shader is never compiled, no object
// stays behind, and later batches are declined without a line. A sink that
// calls the exports back from the compile-failure line changes none of it.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backend_lines.h"
#include "batch_support.h"
#include "gl_state_recorder.h"
#include "host_gl.h"
#include "lifecycle_lines.h"

namespace kvtest {
namespace {

const Rgba kGreen = {0, 255, 0, 255};

bool EnvironmentHas(const char *name, const char *value) {
  const char *actual = std::getenv(name);
  return actual != nullptr && std::strcmp(actual, value) == 0;
}

std::string GlVersion() {
  const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
  return version != nullptr ? version : "";
}

class BackendBelowGl33 : public KelvaneGlTest {
 protected:
  void SetUp() override {
    if (!EnvironmentHas("MESA_GL_VERSION_OVERRIDE", "2.1"))
      GTEST_SKIP() << "needs MESA_GL_VERSION_OVERRIDE=2.1 (ctest host.BackendBelowGl33)";
    ASSERT_NO_FATAL_FAILURE(KelvaneGlTest::SetUp());
    ASSERT_EQ(GlVersion().rfind("2.1", 0), 0u) << "the context reports " << GlVersion();
  }

  int32_t Offer() {
    const std::vector<BatchVertex> vertices = MakeRectTriangles(6, 0, 0, 16, 16, kGreen);
    const KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, 64, 64);
    return kv().DrawBatch(&batch);
  }
};

TEST_F(BackendBelowGl33, DeclinesEveryBatchWithOneLineAndNoRetry) {
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  ClearCapturedLines();
  for (int i = 0; i < 25; ++i) ASSERT_EQ(Offer(), 0) << "batch " << i;
  EXPECT_EQ(CapturedLines(), std::vector<std::string>{kBelowGl33Line});
  KelvaneOpenGL_State state = QueryStateOrFail();
  EXPECT_EQ(state.fallbacks, 25);
  EXPECT_EQ(state.modernDraws, 0);
  EXPECT_EQ(state.modernActive, 0u);

  // Initialize again without a Shutdown: the context stays marked as failed,
  // so nothing is tried and nothing is reported.
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  ClearCapturedLines();
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Offer(), 0);
  EXPECT_EQ(CapturedLines(), std::vector<std::string>{});

  // After a Shutdown the backend is unbound, and the next batch tries again.
  kv().Shutdown();
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  ClearCapturedLines();
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Offer(), 0);
  EXPECT_EQ(CapturedLines(), std::vector<std::string>{kBelowGl33Line});
}

class BackendGlslRejected : public KelvaneGlTest {
 protected:
  void SetUp() override {
    if (!EnvironmentHas("MESA_GL_VERSION_OVERRIDE", "3.0") || !EnvironmentHas("MESA_GLSL_VERSION_OVERRIDE", "130"))
      GTEST_SKIP() << "needs MESA_GL_VERSION_OVERRIDE=3.0 and MESA_GLSL_VERSION_OVERRIDE=130 "
                      "(ctest host.BackendGlslRejected)";
    ASSERT_NO_FATAL_FAILURE(KelvaneGlTest::SetUp());
    ASSERT_EQ(GlVersion().rfind("3.0", 0), 0u) << "the context reports " << GlVersion();
    // Without this the version test would refuse the context before any shader.
    ASSERT_TRUE(WriteSettingsFile({{"RequireOpenGL33", "0"}}));
  }

  // The info log this driver gives for a vertex shader that asks for GLSL
  // 3.30; the failure is at the #version line, before the rest is read.
  static std::string DriverLogFor330() {
    const HostGl &gl = Gl();
    const char *source = "#version 330\nin vec2 aPos;\nvoid main(){ gl_Position=vec4(aPos,0.0,1.0); }\n";
    const GLuint shader = gl.CreateShader(GL_VERTEX_SHADER);
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint compiled = 1;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    char log[512] = {};
    gl.GetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
    gl.DeleteShader(shader);
    EXPECT_EQ(compiled, 0) << "this driver compiles GLSL 3.30 after all";
    return log;
  }
};

TEST_F(BackendGlslRejected, ReportsTheVertexCompileFailureThenGivesUp) {
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  ClearCapturedLines();
  const LiveNames before = FindLiveNames();
  const std::vector<BatchVertex> vertices = MakeRectTriangles(6, 0, 0, 16, 16, kGreen);
  const KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, 64, 64);

  EXPECT_EQ(kv().DrawBatch(&batch), 0);
  const LiveNames left = NewNames(before, FindLiveNames());
  EXPECT_TRUE(left.programsAndShaders.empty() && left.buffers.empty() && left.vertexArrays.empty())
      << "the failed build left objects behind";

  const std::string driverLog = DriverLogFor330();
  ASSERT_FALSE(driverLog.empty());
  const std::string compileLine =
      ("modern shader compile failed label=vertex log=" + driverLog.substr(0, 510)).substr(0, 639);
  EXPECT_EQ(CapturedLines(), (std::vector<std::string>{compileLine, kProgramCreationFailedLine}))
      << "expected the vertex compile line with the driver's log, then the program-creation line, and "
         "nothing about the fragment shader";

  ClearCapturedLines();
  for (int i = 0; i < 10; ++i) ASSERT_EQ(kv().DrawBatch(&batch), 0) << "batch " << i;
  EXPECT_EQ(CapturedLines(), std::vector<std::string>{}) << "later batches must be declined silently";
  const KelvaneOpenGL_State state = QueryStateOrFail();
  EXPECT_EQ(state.fallbacks, 11);
  EXPECT_EQ(state.modernActive, 0u);
}

// The sink below calls this export back from the compile-failure line.
enum class Nested { kShutdown, kInitialize, kDrawBatch, kOnFrame, kQueryState };
Nested g_nested = Nested::kShutdown;
std::vector<int> g_nestedAnswers;

void KELVANE_CALL CallingBackSink(const char *line) {
  CaptureLogLine(line);
  if (std::strncmp(line, "modern shader compile failed", 28) != 0) return;
  const KelvaneExports &kv = *Kelvane();
  const std::vector<BatchVertex> vertices = MakeRectTriangles(6, 0, 0, 16, 16, kGreen);
  switch (g_nested) {
    case Nested::kShutdown:
      kv.Shutdown();
      g_nestedAnswers.push_back(-1);
      break;
    case Nested::kInitialize: {
      KelvaneOpenGL_InitInfo info = MakeInitInfo();
      info.logFn = CallingBackSink;
      g_nestedAnswers.push_back(kv.Initialize(&info));
      break;
    }
    case Nested::kDrawBatch: {
      const KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, 64, 64);
      g_nestedAnswers.push_back(kv.DrawBatch(&batch));
      break;
    }
    case Nested::kOnFrame: {
      const KelvaneOpenGL_FrameInfo frame = MakeFrameInfo(1);
      kv.OnFrame(&frame);
      g_nestedAnswers.push_back(-1);
      break;
    }
    case Nested::kQueryState: {
      KelvaneOpenGL_State state{};
      state.size = sizeof state;
      g_nestedAnswers.push_back(kv.QueryState(&state));
      break;
    }
  }
}

// Nested Shutdown once crashed here: the outer build deleted its shader
// through the table that Shutdown had just emptied. Nested calls that would
// change anything are refused now (a nested batch answers 0, counted as a
// fallback); QueryState answers as usual.
TEST_F(BackendGlslRejected, SinkCallingBackFromTheCompileFailureChangesNothing) {
  const struct {
    Nested which;
    const char *name;
    int answer;  // of the nested call; -1 for the exports without a result
    int32_t fallbacks;
  } cases[] = {
      {Nested::kShutdown, "Shutdown", -1, 1},   {Nested::kInitialize, "Initialize", 0, 1},
      {Nested::kDrawBatch, "DrawBatch", 0, 2},  {Nested::kOnFrame, "OnFrame", -1, 1},
      {Nested::kQueryState, "QueryState", 1, 1},
  };
  const std::vector<BatchVertex> vertices = MakeRectTriangles(6, 0, 0, 16, 16, kGreen);
  const KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, 64, 64);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    kv().Shutdown();
    ClearCapturedLines();
    g_nested = c.which;
    g_nestedAnswers.clear();
    KelvaneOpenGL_InitInfo info = MakeInitInfo();
    info.logFn = CallingBackSink;
    ASSERT_EQ(kv().Initialize(&info), 1);
    const LiveNames namesBefore = FindLiveNames();
    const GlState before = RecordGlState();

    EXPECT_EQ(kv().DrawBatch(&batch), 0);

    const std::string changed = DescribeGlStateDiff(before, RecordGlState());
    EXPECT_TRUE(changed.empty()) << "the host's state changed:\n" << changed;
    const LiveNames left = NewNames(namesBefore, FindLiveNames());
    EXPECT_TRUE(left.programsAndShaders.empty() && left.buffers.empty() &&
                left.vertexArrays.empty())
        << "the failed build left objects behind";
    EXPECT_EQ(g_nestedAnswers, std::vector<int>{c.answer});
    EXPECT_EQ(CountLinesStartingWith("modern shader compile failed label=vertex"), 1u);
    EXPECT_EQ(CountLinesEqual(kProgramCreationFailedLine), 1u);
    const KelvaneOpenGL_State state = QueryStateOrFail();  // still initialized
    EXPECT_EQ(state.fallbacks, c.fallbacks);
    EXPECT_EQ(state.frames, 0);
    EXPECT_EQ(kv().DrawBatch(&batch), 0) << "the failed context is not tried again";
    EXPECT_EQ(CountLinesStartingWith("modern "), 2u);
  }
}

}  // namespace
}  // namespace kvtest
