// A host sink that leaves by longjmp, as hosts do that guard their callbacks:
// on x64 the jump unwinds through the DLL's frames with their unwind data.
// Afterwards the same thread gets the whole life cycle as if the sink had
// returned: frames counted, a batch drawn (or declined, where the driver
// cannot build the backend), Shutdown with its line, Initialize again.
//
// SinkLeavesFromHeartbeat runs on the default context. SinkLeavesFromCompileFailure
// needs Mesa to refuse GLSL 3.30 (ctest host.SinkLeavesFromCompileFailure sets
// MESA_GL_VERSION_OVERRIDE=3.0 and MESA_GLSL_VERSION_OVERRIDE=130).
#include <setjmp.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backend_lines.h"
#include "host_test.h"
#include "lifecycle_lines.h"

namespace kvtest {
namespace {

jmp_buf g_target;
const char *g_leaveOn = nullptr;  // the sink leaves on the first line beginning so
int g_left = 0;

void KELVANE_CALL LeavingSink(const char *line) {
  CaptureLogLine(line);
  if (g_leaveOn == nullptr || std::strncmp(line, g_leaveOn, std::strlen(g_leaveOn)) != 0) return;
  g_leaveOn = nullptr;
  ++g_left;
  longjmp(g_target, 1);
}

bool EnvironmentHas(const char *name, const char *value) {
  const char *actual = std::getenv(name);
  return actual != nullptr && std::strcmp(actual, value) == 0;
}

class SinkLeaves : public KelvaneGlTest {
 protected:
  void InitializeWithLeavingSink(const char *leaveOn) {
    g_leaveOn = leaveOn;
    g_left = 0;
    KelvaneOpenGL_InitInfo info = MakeInitInfo();
    info.logFn = LeavingSink;
    ASSERT_EQ(kv().Initialize(&info), 1);
  }

  // Frames until the sink leaves (at most `limit`); answers the frames run.
  int FramesUntilTheSinkLeaves(int limit) {
    const KelvaneOpenGL_FrameInfo frame = MakeFrameInfo(3);
    volatile int run = 0;
    if (setjmp(g_target) == 0) {
      while (run < limit) {
        run = run + 1;
        kv().OnFrame(&frame);
      }
    }
    return run;
  }

  int32_t BatchLeavingOnce() {
    const std::vector<BatchVertex> vertices = MakeRectTriangles(6, 8, 8, 32, 32, {0, 200, 0, 255});
    const KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, kWidth, kHeight);
    volatile int32_t answer = -1;
    if (setjmp(g_target) == 0) answer = kv().DrawBatch(&batch);
    return answer;
  }

  int32_t Batch() {
    const std::vector<BatchVertex> vertices = MakeRectTriangles(6, 8, 8, 32, 32, {0, 200, 0, 255});
    const KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, kWidth, kHeight);
    return kv().DrawBatch(&batch);
  }

  // Shutdown from the thread whose sink left, with its line, and Initialize again.
  void ExpectShutdownAndInitializeAgain() {
    ClearCapturedLines();
    kv().Shutdown();
    EXPECT_EQ(CapturedLines(), std::vector<std::string>{kShutdownLine});
    KelvaneOpenGL_State state{};
    state.size = sizeof state;
    EXPECT_EQ(kv().QueryState(&state), 0) << "Shutdown was refused";
    ClearCapturedLines();
    ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
    EXPECT_EQ(CapturedLines(), (std::vector<std::string>{kInitializedLine, kFallbackNoticeLine}));
  }
};

class SinkLeavesFromHeartbeat : public SinkLeaves {};

TEST_F(SinkLeavesFromHeartbeat, ThenFramesBatchesShutdownAndInitializeWork) {
  ASSERT_TRUE(WriteSettingsFile({{"DiagnosticHeartbeatFrames", "60"}}));
  ASSERT_NO_FATAL_FAILURE(InitializeWithLeavingSink(kHeartbeatLinePrefix));
  ASSERT_EQ(FramesUntilTheSinkLeaves(100), 60);
  ASSERT_EQ(g_left, 1) << "no heartbeat line";

  RunFrames(1);
  EXPECT_EQ(QueryStateOrFail().frames, 61) << "the frame after the exit was not counted";
  EXPECT_EQ(Batch(), 1);
  EXPECT_EQ(CountLinesEqual(kModernActiveLine), 1u);
  const KelvaneOpenGL_State state = QueryStateOrFail();
  EXPECT_EQ(state.modernDraws, 1);
  EXPECT_EQ(state.fallbacks, 0);
  ExpectShutdownAndInitializeAgain();
  EXPECT_EQ(Batch(), 1);
}

class SinkLeavesFromCompileFailure : public SinkLeaves {
 protected:
  void SetUp() override {
    if (!EnvironmentHas("MESA_GL_VERSION_OVERRIDE", "3.0") ||
        !EnvironmentHas("MESA_GLSL_VERSION_OVERRIDE", "130"))
      GTEST_SKIP() << "needs MESA_GL_VERSION_OVERRIDE=3.0 and MESA_GLSL_VERSION_OVERRIDE=130 "
                      "(ctest host.SinkLeavesFromCompileFailure)";
    ASSERT_NO_FATAL_FAILURE(SinkLeaves::SetUp());
    // Without this the version test would refuse the context before any shader.
    ASSERT_TRUE(WriteSettingsFile({{"RequireOpenGL33", "0"}}));
  }
};

// The batch that fails to build leaves with the line, before the backend
// has marked the context failed: the next batch builds once more (and sends
// the line again), later ones are declined silently. Frames are counted
// meanwhile, Shutdown sends its line, and after Initialize the build is tried
// again.
TEST_F(SinkLeavesFromCompileFailure, ThenFramesBatchesShutdownAndInitializeWork) {
  ASSERT_NO_FATAL_FAILURE(InitializeWithLeavingSink(kCompileFailedPrefix));
  EXPECT_EQ(BatchLeavingOnce(), -1) << "the batch returned";
  ASSERT_EQ(g_left, 1) << "no compile-failure line";

  RunFrames(4);
  KelvaneOpenGL_State state = QueryStateOrFail();
  EXPECT_EQ(state.frames, 4) << "frames after the exit were not counted";
  EXPECT_EQ(Batch(), 0);
  ClearCapturedLines();
  EXPECT_EQ(Batch(), 0);
  EXPECT_EQ(CapturedLines(), std::vector<std::string>{}) << "the failed context is not tried again";
  state = QueryStateOrFail();
  EXPECT_EQ(state.fallbacks, 2);

  ExpectShutdownAndInitializeAgain();
  EXPECT_EQ(Batch(), 0);
  EXPECT_EQ(CountLinesStartingWith("modern shader compile failed label=vertex"), 1u)
      << "Shutdown released the failed backend, so the build is tried again";
}

}  // namespace
}  // namespace kvtest
