// Shutdown and the life of the runtime between Initialize calls: the shutdown
// line, what every export does afterwards, counters across a second
// Initialize, and the first-frame line of each initialization.
#include <GL/gl.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host_test.h"
#include "lifecycle_lines.h"

namespace kvtest {
namespace {

// Drives the exports through sequences of Initialize, draws, frames and Shutdown, and checks what
// survives each step. Two kinds of state are told apart: the counters, which a new Initialize
// zeroes, and the drawing backend, which belongs to one GL context and lasts until Shutdown.
// QueryState shows both, while the number of kModernActiveLine lines tells how often the backend
// was built. Tests that draw or run frames with a context use LifecycleGl; the others need no
// window.
const Rgba kRed = {255, 0, 0, 255};

class Lifecycle : public KelvaneTest {};

TEST_F(Lifecycle, ShutdownSendsItsLineOnceOverTwoCalls) {
  InitializeOrFail();
  // Removes the greeting, so that the comparison below sees only what the two Shutdown calls sent.
  ClearCapturedLines();
  kv().Shutdown();
  kv().Shutdown();
  EXPECT_EQ(CapturedLines(), (std::vector<std::string>{kShutdownLine}));
}

TEST_F(Lifecycle, ShutdownWithoutInitializeIsHarmless) {
  kv().Shutdown();
  kv().Shutdown();
  // Nothing of those calls shows up once a sink is set again.
  InitializeOrFail();
  EXPECT_EQ(CapturedLines(), (std::vector<std::string>{kInitializedLine, kFallbackNoticeLine}));
}

TEST_F(Lifecycle, AfterShutdownStateIsRefusedAndBatchesAreDeclined) {
  InitializeOrFail();
  kv().Shutdown();

  KelvaneOpenGL_State state;
  // A nonzero pattern makes even a write of zeros visible to the memcmp. The size is set after the
  // fill, which would otherwise overwrite it, and before the copy is taken.
  std::memset(&state, 0x5A, sizeof(state));
  state.size = sizeof(state);
  const KelvaneOpenGL_State before = state;
  EXPECT_EQ(kv().QueryState(&state), 0);
  EXPECT_EQ(std::memcmp(&state, &before, sizeof(state)), 0) << "a refused QueryState wrote to the record";

  const std::vector<BatchVertex> vertices = MakeRectTriangles(6, 0, 0, 10, 10, kRed);
  const KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, 256, 256);
  EXPECT_EQ(kv().DrawBatch(&batch), 0);

  // OnFrame returns nothing, so its being ignored is read from QueryState still refusing and from
  // no line following the shutdown line.
  const KelvaneOpenGL_FrameInfo frame = MakeFrameInfo();
  kv().OnFrame(&frame);
  EXPECT_EQ(kv().QueryState(&state), 0);
  EXPECT_EQ(CapturedLines(), (std::vector<std::string>{kInitializedLine, kFallbackNoticeLine, kShutdownLine}));
}

class LifecycleGl : public KelvaneGlTest {};

TEST_F(LifecycleGl, BatchesWithoutFramesAreCountedAndDrawn) {
  InitializeOrFail();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // The 3-vertex and 9-vertex batches stay in the 8 by 8 corner, away from both pixels sampled at
  // the end.
  const std::vector<BatchVertex> small = MakeRectTriangles(3, 0, 0, 8, 8, kRed);
  const std::vector<BatchVertex> quad = MakeRectTriangles(6, 32, 32, 64, 64, kRed);
  const std::vector<BatchVertex> nine = MakeRectTriangles(9, 0, 0, 8, 8, kRed);
  for (const auto *vertices : {&small, &quad, &nine}) {
    const KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(*vertices, kWidth, kHeight);
    EXPECT_EQ(kv().DrawBatch(&batch), 1) << vertices->size() << " vertices";
  }
  const KelvaneOpenGL_State state = QueryStateOrFail();
  EXPECT_EQ(state.modernDraws, 3);
  // 3 + 6 + 9 vertices from the three batches.
  EXPECT_EQ(state.vertices, 18);
  EXPECT_EQ(state.fallbacks, 0);
  EXPECT_EQ(state.frames, 0);
  EXPECT_EQ(state.modernActive, 1u);
  EXPECT_EQ(state.initialized, 0u) << "only an accepted frame sets initialized in the snapshot";
  // Three draws but one line: the first draw builds the backend and the others reuse it.
  EXPECT_EQ(CountLinesEqual(kModernActiveLine), 1u);

  // The quad covers pixels 32..95 from the upper-left corner.
  const Image image = SaveBackBuffer("red-quad");
  const uint8_t *inside = image.At(64, 64);
  // Past the quad's last pixel, 95, in both directions, so the black of the clear must remain.
  const uint8_t *outside = image.At(160, 160);
  EXPECT_EQ((std::vector<int>{inside[0], inside[1], inside[2]}), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ((std::vector<int>{outside[0], outside[1], outside[2]}), (std::vector<int>{0, 0, 0}));
}

TEST_F(LifecycleGl, SecondInitializeZeroesCountersButKeepsTheBackend) {
  InitializeOrFail();
  const std::vector<BatchVertex> vertices = MakeRectTriangles(6, 0, 0, 16, 16, kRed);
  KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, kWidth, kHeight);
  ASSERT_EQ(kv().DrawBatch(&batch), 1);
  ASSERT_EQ(kv().DrawBatch(&batch), 1);
  // Four vertices do not make whole triangles, so the batch is declined. It adds one to fallbacks
  // and nothing to vertices, which stay at 6 + 6 = 12.
  batch.vertexCount = 4;
  EXPECT_EQ(kv().DrawBatch(&batch), 0);
  RunFrames(3, 9);
  KelvaneOpenGL_State state = QueryStateOrFail();
  // These values must be nonzero before the second Initialize, or the zeros checked after it would
  // prove nothing.
  ASSERT_EQ(state.frames, 3);
  ASSERT_EQ(state.modernDraws, 2);
  ASSERT_EQ(state.vertices, 12);
  ASSERT_EQ(state.fallbacks, 1);

  // No Shutdown comes in between; that is what lets the backend outlive this call.
  InitializeOrFail();
  EXPECT_EQ(CountLinesEqual(kInitializedLine), 2u);
  EXPECT_EQ(CountLinesEqual(kFallbackNoticeLine), 2u);
  state = QueryStateOrFail();
  EXPECT_EQ(state.size, kStateSize);
  EXPECT_EQ(state.version, kAbiVersion);
  EXPECT_EQ(state.initialized, 0u);
  EXPECT_EQ(state.frames, 0);
  EXPECT_EQ(state.route, 0u);
  EXPECT_EQ(state.gpuClass, 0u);
  EXPECT_EQ(state.modernDraws, 0);
  EXPECT_EQ(state.vertices, 0);
  EXPECT_EQ(state.fallbacks, 0);
  EXPECT_STREQ(state.vendor, "");
  // The backend built for this context stays ready across Initialize.
  EXPECT_EQ(state.modernActive, 1u);
  batch.vertexCount = 6;
  EXPECT_EQ(kv().DrawBatch(&batch), 1);
  EXPECT_EQ(CountLinesEqual(kModernActiveLine), 1u) << "the backend was built again";
}

TEST_F(LifecycleGl, ModernActiveFollowsTheCallingThreadsContext) {
  InitializeOrFail();
  const std::vector<BatchVertex> vertices = MakeRectTriangles(3, 0, 0, 16, 16, kRed);
  const KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, kWidth, kHeight);
  ASSERT_EQ(kv().DrawBatch(&batch), 1);
  EXPECT_EQ(QueryStateOrFail().modernActive, 1u);

  KelvaneOpenGL_State fromOtherThread{};
  int32_t result = 0;
  // A GL context is current on one thread at a time, so this thread has none. The result is
  // checked after the join, when the record is no longer being written.
  std::thread other([&] {
    fromOtherThread.size = sizeof(fromOtherThread);
    result = kv().QueryState(&fromOtherThread);
  });
  other.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(fromOtherThread.modernActive, 0u) << "no context is current on the other thread";
  // The counters belong to the runtime and read the same from any thread; only modernActive
  // depends on the caller.
  EXPECT_EQ(fromOtherThread.modernDraws, 1);

  GlWindow::ReleaseCurrent();
  EXPECT_EQ(QueryStateOrFail().modernActive, 0u);
  // Having some context current is not enough: the backend was built in context_, so this one must
  // report 0 as well.
  HGLRC second = window_.CreateLegacyContext();
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(window_.MakeCurrent(second));
  EXPECT_EQ(QueryStateOrFail().modernActive, 0u);
  // Going back is enough to make the backend active again, with no draw in between.
  ASSERT_TRUE(window_.MakeCurrent(context_));
  EXPECT_EQ(QueryStateOrFail().modernActive, 1u);
}

TEST_F(LifecycleGl, EachInitializationReportsTheContextOnItsFirstFrame) {
  // Read directly from the driver, so that the expected line does not rest on the library's own
  // report.
  const std::string vendor = reinterpret_cast<const char *>(glGetString(GL_VENDOR));
  const std::string renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
  const std::string version = reinterpret_cast<const char *>(glGetString(GL_VERSION));

  InitializeOrFail();
  RunFrames(3, 5);
  const std::vector<std::string> lines = LinesStartingWith(kContextLinePrefix);
  ASSERT_EQ(lines.size(), 1u);
  const KelvaneOpenGL_State state = QueryStateOrFail();
  // The text below knows only two classes; any other value would be taken for
  // integrated-or-software.
  ASSERT_TRUE(state.gpuClass == 1 || state.gpuClass == 2) << state.gpuClass;
  const std::string gpuClass = state.gpuClass == 2 ? "dedicated" : "integrated-or-software";
  EXPECT_EQ(lines[0], "OpenGL context observed route=5 gpuClass=" + gpuClass + " vendor=" + vendor +
                          " renderer=" + renderer + " version=" + version);

  InitializeOrFail();
  RunFrames(2, 6);
  // The count runs over both initializations, one line from each, although five frames were run.
  EXPECT_EQ(CountLinesStartingWith(kContextLinePrefix), 2u);
  // The space after the 6 keeps a longer route number such as 60 from matching.
  EXPECT_EQ(CountLinesStartingWith("OpenGL context observed route=6 "), 1u);
}

TEST_F(LifecycleGl, ShutdownThenInitializeBuildsTheBackendAgain) {
  InitializeOrFail();
  const std::vector<BatchVertex> vertices = MakeRectTriangles(3, 0, 0, 16, 16, kRed);
  const KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, kWidth, kHeight);
  ASSERT_EQ(kv().DrawBatch(&batch), 1);
  kv().Shutdown();
  EXPECT_EQ(CountLinesEqual(kShutdownLine), 1u);
  // The context is still current and the batch is the one just drawn, so only the Shutdown can be
  // the reason for the refusal.
  EXPECT_EQ(kv().DrawBatch(&batch), 0);

  InitializeOrFail();
  EXPECT_EQ(QueryStateOrFail().modernActive, 0u) << "Shutdown released the backend";
  EXPECT_EQ(kv().DrawBatch(&batch), 1);
  // One line for each build: the draw before Shutdown and the one after the new Initialize.
  EXPECT_EQ(CountLinesEqual(kModernActiveLine), 2u);
}

}  // namespace
}  // namespace kvtest
