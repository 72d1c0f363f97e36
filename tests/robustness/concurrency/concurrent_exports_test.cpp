// Several threads calling KelvaneOpenGL_OnFrame, KelvaneOpenGL_QueryState and
// declined KelvaneOpenGL_DrawBatch at once, against the stand-in in its quiet
// mode, built with ThreadSanitizer. What the companion promises to
// overlapping callers: each once-only line is sent exactly once, every frame
// gets its own count, a heartbeat is sent once for the frame that claims it,
// every declined batch is counted, and the words the exports share (the
// initialized flag, the counters, the latches) are only touched atomically,
// which ThreadSanitizer would report otherwise.
//
// Two records are plain data by design, because the host calls one export at
// a time: the snapshot (written by every frame and every QueryState) and the
// GPU class (written by the first frame, read by the others). Overlapping
// frames necessarily race on them, so exactly their bytes are declared benign
// below; a race on any other byte still fails the test. The settings and the
// backend records need no such declaration: the test keeps them unwritten
// (the clock stands still, so no settings read is due; ModernBackend is off
// and the viewport too low for the probe badge, so no GL object is made).
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <ostream>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "KelvaneOpenGL.h"
#include "base/runtime.h"
#include "library_records.h"
#include "line_slots.h"
#include "standin_control.h"

extern "C" void AnnotateBenignRaceSized(const char *file, int line, const volatile void *address,
                                        size_t size, const char *description);

namespace {

constexpr int kThreads = 4;
constexpr int kFramesPerThread = 3000;
constexpr int kFrames = kThreads * kFramesPerThread;
constexpr int kHeartbeatInterval = 60;

struct ProbeCase {
  const char *name;
  const char *vendor;
  const char *probeLine;
};

const ProbeCase kProbeCases[] = {
    {"IntegratedGpuSkipsTheProbe", "Stand-in Vendor",
     "legacy VBO probe skipped: active GPU is integrated-or-software"},
    {"DedicatedGpuEnablesTheProbe", "NVIDIA Corporation",
     "legacy VBO probe enabled: compatibility-profile badge only"},
};

void PrintTo(const ProbeCase &c, std::ostream *out) { *out << c.name; }

// What one thread saw of its own calls.
struct ThreadRecord {
  std::vector<int32_t> queriedFrames;  // QueryState's frames after each own frame
  int queryRefusals = 0;
  int drawnBatches = 0;
};

uint32_t Route(int thread, int frame) { return static_cast<uint32_t>(thread * 1000000 + frame); }

// A batch the companion declines, for one of three reasons.
KelvaneOpenGL_BatchInfo DeclinedBatch(int frame, const BatchVertex *vertices) {
  KelvaneOpenGL_BatchInfo batch = {};
  batch.size = sizeof batch;
  batch.version = kAbiVersion;
  batch.viewportWidth = 800;
  batch.viewportHeight = 600;
  batch.vertexData = vertices;
  batch.vertexCount = 3;
  if (frame % 3 == 1) batch.vertexCount = 2;  // not whole triangles
  if (frame % 3 == 2) batch.version = 0x10000;
  return batch;  // frame % 3 == 0: a good record, declined because ModernBackend is off
}

void CallExports(int thread, const std::atomic<bool> &go, ThreadRecord &record) {
  const BatchVertex vertices[3] = {};
  while (!go.load()) std::this_thread::yield();
  for (int i = 0; i < kFramesPerThread; ++i) {
    KelvaneOpenGL_FrameInfo frame = {};
    frame.size = sizeof frame;
    frame.version = kAbiVersion;
    frame.hostData2 = 1;
    frame.hostData3 = 1;
    frame.route = Route(thread, i);
    KelvaneOpenGL_OnFrame(&frame);

    KelvaneOpenGL_State state;
    state.size = sizeof state;
    if (KelvaneOpenGL_QueryState(&state) == 1)
      record.queriedFrames.push_back(state.frames);
    else
      ++record.queryRefusals;

    const KelvaneOpenGL_BatchInfo batch = DeclinedBatch(i, vertices);
    record.drawnBatches += KelvaneOpenGL_DrawBatch(&batch);
  }
}

struct Heartbeat {
  long frames;
  unsigned long route;
};

std::vector<Heartbeat> Heartbeats(const std::vector<std::string> &lines) {
  std::vector<Heartbeat> beats;
  for (const std::string &line : lines) {
    Heartbeat beat;
    if (sscanf(line.c_str(), "frame heartbeat frames=%ld route=%lu", &beat.frames, &beat.route) ==
        2)
      beats.push_back(beat);
  }
  return beats;
}

size_t CountStartingWith(const std::vector<std::string> &lines, const std::string &prefix) {
  return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string &l) {
    return l.compare(0, prefix.size(), prefix) == 0;
  }));
}

class ConcurrentExports : public ::testing::TestWithParam<ProbeCase> {
 protected:
  void SetUp() override {
    standin::Reset();
    kvtest::ResetLibraryRecords();
    kvtest::LineSlots::Clear();
    standin::SetProfileValue(L"DiagnosticHeartbeatFrames", kHeartbeatInterval);
    standin::SetProfileValue(L"CapabilityLog", 1);
    standin::SetProfileValue(L"DiagnosticOverlay", 1);
    standin::SetProfileValue(L"BackendProbeOverlay", 1);
    standin::SetProfileValue(L"ModernBackend", 0);
    standin::SetString(GL_VENDOR, GetParam().vendor);
    // High enough for the diagnostic badge, too low for the probe's buffer.
    standin::SetIntegers(GL_VIEWPORT, {0, 0, 800, 50});

    AnnotateBenignRaceSized(__FILE__, __LINE__, &kv::g_runtime.snapshot,
                            sizeof kv::g_runtime.snapshot,
                            "snapshot: plain data, written by every frame and QueryState");
    AnnotateBenignRaceSized(__FILE__, __LINE__, &kv::g_runtime.gpuDedicated,
                            sizeof kv::g_runtime.gpuDedicated,
                            "GPU class: plain data, written by the first frame");
  }
  void TearDown() override { standin::SetQuiet(false); }
};

TEST_P(ConcurrentExports, OnceOnlyLinesCountsAndHeartbeatsHoldUnderOverlappingCalls) {
  ASSERT_EQ(kvtest::LineSlots::InitializeLibrary(), 1);

  standin::SetQuiet(true);
  std::atomic<bool> go{false};
  std::vector<ThreadRecord> records(kThreads);
  for (ThreadRecord &record : records) record.queriedFrames.reserve(kFramesPerThread);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back(CallExports, t, std::cref(go), std::ref(records[t]));
  go.store(true);
  for (std::thread &thread : threads) thread.join();
  standin::SetQuiet(false);

  ASSERT_LE(kvtest::LineSlots::Received(), kvtest::LineSlots::kCapacity);
  const std::vector<std::string> lines = kvtest::LineSlots::Lines();

  // Once per initialization, whichever thread got there first.
  EXPECT_EQ(CountStartingWith(lines, "companion initialized: "), 1u);
  EXPECT_EQ(CountStartingWith(lines, "KelvaneOpenGL: optional GPU path"), 1u);
  EXPECT_EQ(CountStartingWith(lines, "OpenGL context observed route="), 1u);
  EXPECT_EQ(CountStartingWith(lines, "capabilities maxTexture="), 1u);
  EXPECT_EQ(CountStartingWith(lines, "diagnostic overlay enabled: "), 1u);
  EXPECT_EQ(CountStartingWith(lines, GetParam().probeLine), 1u);
  EXPECT_EQ(CountStartingWith(lines, "legacy VBO probe "), 1u);

  // Every frame was counted once: no increment was lost or doubled.
  KelvaneOpenGL_State state;
  state.size = sizeof state;
  ASSERT_EQ(KelvaneOpenGL_QueryState(&state), 1);
  EXPECT_EQ(state.frames, kFrames);
  EXPECT_EQ(state.fallbacks, kFrames) << "every DrawBatch was declined and counted";
  EXPECT_EQ(state.modernDraws, 0);

  for (int t = 0; t < kThreads; ++t) {
    const ThreadRecord &record = records[t];
    EXPECT_EQ(record.drawnBatches, 0);
    EXPECT_EQ(record.queryRefusals, 0);
    // A thread's own frames are counted before its next query; counts only grow.
    for (size_t i = 0; i < record.queriedFrames.size(); ++i) {
      ASSERT_GE(record.queriedFrames[i], static_cast<int32_t>(i + 1)) << "thread " << t;
      ASSERT_LE(record.queriedFrames[i], kFrames) << "thread " << t;
      if (i > 0) ASSERT_GE(record.queriedFrames[i], record.queriedFrames[i - 1]) << "thread " << t;
    }
  }

  // Each heartbeat belongs to one frame: its count and its route are its
  // own, and the next one is due no sooner than the interval after it.
  const std::vector<Heartbeat> beats = Heartbeats(lines);
  std::set<long> counts;
  std::set<unsigned long> routes;
  for (const Heartbeat &beat : beats) {
    EXPECT_TRUE(counts.insert(beat.frames).second) << "two heartbeats for frame " << beat.frames;
    EXPECT_TRUE(routes.insert(beat.route).second) << "two heartbeats from route " << beat.route;
    EXPECT_GE(beat.frames, kHeartbeatInterval);
    EXPECT_LE(beat.frames, kFrames);
  }
  for (auto it = counts.begin(); it != counts.end() && std::next(it) != counts.end(); ++it)
    EXPECT_GE(*std::next(it) - *it, kHeartbeatInterval) << "heartbeats at " << *it << " and "
                                                         << *std::next(it);
  // A due frame loses its claim only to another due frame, so each interval
  // yields a heartbeat within a few frames (one per thread at most).
  EXPECT_GE(beats.size(), static_cast<size_t>(kFrames / (kHeartbeatInterval + kThreads)));
  printf("%zu lines, %zu heartbeats over %d frames from %d threads\n", lines.size(), beats.size(),
         kFrames, kThreads);
}

INSTANTIATE_TEST_SUITE_P(Probe, ConcurrentExports, ::testing::ValuesIn(kProbeCases),
                         [](const ::testing::TestParamInfo<ProbeCase> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
