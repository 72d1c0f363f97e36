// Long use on the real driver. Churn: 100 contexts, each made current, given
// frames with both badges and batches, then destroyed, every other one after
// a Shutdown: no crash, and after each Shutdown none of the companion's
// objects is left in its context. Soak: many thousands of frames and batches
// in one context while the process's memory is measured; the figures are
// printed and must stay flat.
//
// The companion's objects are found by name as in the batch suites: the
// contexts are fresh and the test makes no object in them, so every program,
// buffer and vertex array found is the companion's.
#include <windows.h>
#include <GL/gl.h>
#include <psapi.h>

#include <cstdio>
#include <set>
#include <vector>

#include "batch_support.h"
#include "host_test.h"

namespace kvtest {
namespace {

const Rgba kBlue = {0, 0, 255, 255};

// Both badges on (the probe also on an integrated GPU), heartbeat every 600.
void WriteBadgeSettings() {
  ASSERT_TRUE(WriteSettingsFile({{"DiagnosticOverlay", "1"},
                                 {"BackendProbeOverlay", "1"},
                                 {"RequireDedicatedGpuForBackendProbe", "0"},
                                 {"DiagnosticHeartbeatFrames", "600"}}));
}

class ContextChurn : public KelvaneGlTest {};

TEST_F(ContextChurn, HundredContextsWithAndWithoutShutdownBetween) {
  ASSERT_NO_FATAL_FAILURE(WriteBadgeSettings());
  const std::vector<BatchVertex> vertices = MakeRectTriangles(6, 70, 70, 20, 20, kBlue);
  const KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, kWidth, kHeight);
  std::printf("renderer: %s\n", reinterpret_cast<const char *>(glGetString(GL_RENDERER)));
  std::set<HGLRC> handles;
  bool initialized = false;
  for (int cycle = 0; cycle < 100; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    HGLRC context = window_.CreateLegacyContext();
    ASSERT_NE(context, nullptr);
    // The companion knows a context only by its handle: a new context with
    // the handle of one destroyed without Shutdown would pass for it.
    ASSERT_TRUE(handles.insert(context).second) << "the platform gave a handle again";
    ASSERT_TRUE(window_.MakeCurrent(context));
    if (!initialized) {
      ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
      initialized = true;
    }

    RunFrames(2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(kv().DrawBatch(&batch), 1);
    RunFrames(1);
    const LiveNames made = FindLiveNames();
    EXPECT_EQ(made.buffers.size(), 2u) << "the batch buffer and the probe's";
    EXPECT_EQ(made.vertexArrays.size(), 1u);
    EXPECT_FALSE(made.programsAndShaders.empty());

    if (cycle % 2 == 0) {
      kv().Shutdown();
      initialized = false;
      const LiveNames left = FindLiveNames();
      EXPECT_TRUE(left.buffers.empty() && left.vertexArrays.empty() &&
                  left.programsAndShaders.empty())
          << left.buffers.size() << " buffers, " << left.vertexArrays.size()
          << " vertex arrays, " << left.programsAndShaders.size() << " programs left";
    }
    window_.DestroyContext(context);
  }
  ASSERT_TRUE(window_.MakeCurrent(context_));
  ClearCapturedLines();
  RunFrames(1);
  // Still initialized after the last cycle (odd, no Shutdown): the frame is
  // observed on the fixture's context and counted.
  EXPECT_EQ(QueryStateOrFail().frames, 4);
}

// Wine fills the working set and the commit charge (PagefileUsage) from the
// process's own figures and leaves PrivateUsage at 0; Windows fills all three.
struct MemoryFigures {
  SIZE_T workingSet;
  SIZE_T commit;
  SIZE_T privateBytes;
};

MemoryFigures ProcessMemory() {
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  counters.cb = sizeof counters;
  K32GetProcessMemoryInfo(GetCurrentProcess(),
                          reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&counters), sizeof counters);
  return {counters.WorkingSetSize, counters.PagefileUsage, counters.PrivateUsage};
}

void PrintGrowth(const char *what, SIZE_T start, SIZE_T end) {
  std::printf("soak: %s %lu -> %lu bytes (%+ld)\n", what, static_cast<unsigned long>(start),
              static_cast<unsigned long>(end), static_cast<long>(end - start));
}

class Soak : public KelvaneGlTest {};

TEST_F(Soak, ThousandsOfFramesAndBatchesKeepMemoryFlat) {
  constexpr int kWarmUpFrames = 500;
  constexpr int kFrames = 10000;
  ASSERT_NO_FATAL_FAILURE(WriteBadgeSettings());
  InitializeOrFail();
  const GLuint texture = MakeNearestTexture(2, 2, {kBlue, kBlue, kBlue, kBlue});
  const std::vector<BatchVertex> plain = MakeRectTriangles(60, 70, 70, 40, 40, kBlue);
  const std::vector<BatchVertex> textured = MakeRectTriangles(6, 120, 70, 40, 40, kBlue);
  KelvaneOpenGL_BatchInfo plainBatch = MakeBatchInfo(plain, kWidth, kHeight);
  KelvaneOpenGL_BatchInfo texturedBatch = MakeBatchInfo(textured, kWidth, kHeight);
  texturedBatch.flags = kBatchTextured;
  texturedBatch.texture = texture;

  int drawn = 0;
  auto frames = [&](int count) {
    const KelvaneOpenGL_FrameInfo frame = MakeFrameInfo(3);
    for (int i = 0; i < count; ++i) {
      drawn += kv().DrawBatch(&plainBatch) + kv().DrawBatch(&texturedBatch);
      kv().OnFrame(&frame);
      if (i % 100 == 0) QueryStateOrFail();
      window_.SwapBuffers();
    }
  };
  frames(kWarmUpFrames);
  const MemoryFigures start = ProcessMemory();
  const DWORD startTick = GetTickCount();
  frames(kFrames);
  const DWORD elapsed = GetTickCount() - startTick;
  const MemoryFigures end = ProcessMemory();
  glDeleteTextures(1, &texture);

  std::printf("soak: %d frames and %d batches in %lu ms\n", kFrames, 2 * kFrames,
              static_cast<unsigned long>(elapsed));
  PrintGrowth("working set", start.workingSet, end.workingSet);
  PrintGrowth("commit charge", start.commit, end.commit);
  PrintGrowth("private bytes", start.privateBytes, end.privateBytes);
  EXPECT_EQ(drawn, 2 * (kWarmUpFrames + kFrames));
  const KelvaneOpenGL_State state = QueryStateOrFail();
  EXPECT_EQ(state.frames, kWarmUpFrames + kFrames);
  EXPECT_EQ(state.fallbacks, 0);
  // The companion allocates nothing per frame or batch; a generous bound
  // leaves room for the driver's own caches.
  constexpr SIZE_T kBound = 8 * 1024 * 1024;
  EXPECT_GT(start.workingSet, 0u) << "the platform gave no memory figures";
  EXPECT_LT(end.workingSet, start.workingSet + kBound);
  EXPECT_LT(end.commit, start.commit + kBound);
  EXPECT_LT(end.privateBytes, start.privateBytes + kBound);
}

}  // namespace
}  // namespace kvtest
