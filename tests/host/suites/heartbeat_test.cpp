// The heartbeat line on a real context with a real settings file: on which
// frames it comes, what it says about the backend and the batch counters, and
// that it stays off without its key.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "host_test.h"
#include "lifecycle_lines.h"

namespace kvtest {
namespace {

// Heartbeat lines paired with the number of the frame call (from 1) that sent them.
using Heartbeats = std::vector<std::pair<int, std::string>>;

class ObserverHeartbeat : public KelvaneGlTest {
 protected:
  // Runs `count` frames, numbering them on from the frames run before.
  void RunNumberedFrames(int count, uint32_t route) {
    const KelvaneOpenGL_FrameInfo frame = MakeFrameInfo(route);
    for (int i = 0; i < count; ++i) {
      const size_t before = CountLinesStartingWith(kHeartbeatLinePrefix);
      kv().OnFrame(&frame);
      ++framesRun_;
      const std::vector<std::string> lines = LinesStartingWith(kHeartbeatLinePrefix);
      for (size_t n = before; n < lines.size(); ++n) heartbeats_.emplace_back(framesRun_, lines[n]);
    }
  }

  int32_t DrawBatch(uint32_t vertexCount) {
    const std::vector<BatchVertex> vertices = MakeRectTriangles(vertexCount, 60, 60, 40, 30, {200, 40, 40, 255});
    const KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, kWidth, kHeight);
    return kv().DrawBatch(&batch);
  }

  int framesRun_ = 0;
  Heartbeats heartbeats_;
};

TEST_F(ObserverHeartbeat, ComesOnEveryNthFrameExactly) {
  ASSERT_TRUE(WriteSettingsFile({{"DiagnosticHeartbeatFrames", "60"}}));
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  RunNumberedFrames(181, 5);

  const Heartbeats expected = {
      {60, "frame heartbeat frames=60 route=5 backend=legacy modernDraws=0 vertices=0 fallbacks=0"},
      {120, "frame heartbeat frames=120 route=5 backend=legacy modernDraws=0 vertices=0 fallbacks=0"},
      {180, "frame heartbeat frames=180 route=5 backend=legacy modernDraws=0 vertices=0 fallbacks=0"},
  };
  EXPECT_EQ(heartbeats_, expected);
}

TEST_F(ObserverHeartbeat, ReportsTheBackendAndTheBatchCounters) {
  ASSERT_TRUE(WriteSettingsFile({{"DiagnosticHeartbeatFrames", "60"}}));
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());

  RunNumberedFrames(30, 7);
  EXPECT_EQ(DrawBatch(4), 0) << "4 vertices are no whole triangles";
  RunNumberedFrames(30, 7);
  // A declined batch leaves the backend unbuilt.
  ASSERT_EQ(heartbeats_.size(), 1u);
  EXPECT_EQ(heartbeats_[0],
            std::make_pair(60, std::string("frame heartbeat frames=60 route=7 backend=legacy modernDraws=0 "
                                           "vertices=0 fallbacks=1")));

  EXPECT_EQ(DrawBatch(6), 1);
  ASSERT_EQ(CountLinesEqual(kModernActiveLine), 1u) << "this context runs OpenGL 4.5 compatibility";
  EXPECT_EQ(DrawBatch(3), 1);
  EXPECT_EQ(DrawBatch(0), 0);
  RunNumberedFrames(60, 8);
  ASSERT_EQ(heartbeats_.size(), 2u);
  EXPECT_EQ(heartbeats_[1],
            std::make_pair(120, std::string("frame heartbeat frames=120 route=8 backend=gl33 modernDraws=2 "
                                            "vertices=9 fallbacks=2")));

  const KelvaneOpenGL_State state = QueryStateOrFail();
  EXPECT_EQ(state.frames, 120);
  EXPECT_EQ(state.modernDraws, 2);
  EXPECT_EQ(state.vertices, 9);
  EXPECT_EQ(state.fallbacks, 2);
}

TEST_F(ObserverHeartbeat, IsOffWithoutItsKey) {
  // 301 frames: a heartbeat every 300 frames, the value before any read,
  // would show.
  const struct {
    const char *label;
    std::vector<SettingsKey> keys;  // empty: no settings file
  } kCases[] = {
      {"no settings file", {}},
      {"file without the key", {{"DiagnosticOverlay", "0"}}},
      {"key set to 0", {{"DiagnosticHeartbeatFrames", "0"}}},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.label);
    kv().Shutdown();
    heartbeats_.clear();
    framesRun_ = 0;
    if (c.keys.empty())
      RemoveSettingsFile();
    else
      ASSERT_TRUE(WriteSettingsFile(c.keys));
    ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
    RunNumberedFrames(301, 1);
    EXPECT_EQ(heartbeats_, Heartbeats{});
    EXPECT_EQ(QueryStateOrFail().frames, 301);
  }
}

}  // namespace
}  // namespace kvtest
