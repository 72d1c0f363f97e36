// The modern backend on real contexts: built once per context and reported
// once, rebuilt and reported again at every switch between two contexts of
// one window (the objects of the context left behind are forgotten, not
// deleted), and released at Shutdown only when its own context is current.
//
// The library's objects are found by their names: in a fresh context the
// driver hands out names from 1, so the program, shader, buffer and vertex
// array names that come alive during a first batch are the library's.
#include <string>
#include <vector>

#include "backend_lines.h"
#include "batch_support.h"
#include "lifecycle_lines.h"

namespace kvtest {
namespace {

const Rgba kOrange = {255, 140, 0, 255};

class BackendContexts : public KelvaneGlTest {
 protected:
  // Draws a small batch with the library and the legacy renderer and
  // answers the names that came alive in the current context meanwhile.
  LiveNames DrawAndFindNewNames(const std::string &label) {
    const LiveNames before = FindLiveNames();
    const std::vector<BatchVertex> vertices = MakeRectTriangles(6, 8, 8, 32, 24, kOrange);
    ExpectDrawnLikeReference(kv(), MakeBatchInfo(vertices, 64, 64), {0, 0, 0.5f, 1}, label);
    return NewNames(before, FindLiveNames());
  }

  static void ExpectBackendObjects(const LiveNames &names, const std::string &where) {
    EXPECT_FALSE(names.programsAndShaders.empty()) << "no program made " << where;
    EXPECT_FALSE(names.buffers.empty()) << "no vertex buffer made " << where;
    EXPECT_FALSE(names.vertexArrays.empty()) << "no vertex array made " << where;
  }

  static void ExpectAllAlive(const LiveNames &names, const std::string &when) {
    const LiveNames gone = NewNames(FindLiveNames(), names);
    EXPECT_TRUE(gone.programsAndShaders.empty() && gone.buffers.empty() && gone.vertexArrays.empty())
        << "objects of the library were deleted " << when;
  }

  static void ExpectNoneAlive(const LiveNames &names, const std::string &when) {
    const LiveNames gone = NewNames(FindLiveNames(), names);
    const LiveNames alive = NewNames(gone, names);
    EXPECT_TRUE(alive.programsAndShaders.empty() && alive.buffers.empty() && alive.vertexArrays.empty())
        << "objects of the library are still alive " << when;
  }
};

TEST_F(BackendContexts, ActiveLineOnceOverManyBatches) {
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  const std::vector<BatchVertex> vertices = MakeRectTriangles(6, 0, 0, 16, 16, kOrange);
  const KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, 64, 64);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(kv().DrawBatch(&batch), 1) << "batch " << i;

  EXPECT_EQ(CountLinesEqual(kModernActiveLine), 1u);
  EXPECT_EQ(CountLinesStartingWith("modern "), 1u) << "other backend lines were sent";
  const KelvaneOpenGL_State state = QueryStateOrFail();
  EXPECT_EQ(state.modernActive, 1u);
  EXPECT_EQ(state.modernDraws, 50);
  EXPECT_EQ(state.vertices, 300);
  EXPECT_EQ(state.fallbacks, 0);
}

TEST_F(BackendContexts, EachSwitchBetweenTwoContextsRebuildsAndReportsAgain) {
  HGLRC a = context_;
  HGLRC b = window_.CreateLegacyContext();
  ASSERT_NE(b, nullptr);
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());

  const LiveNames firstOnA = DrawAndFindNewNames("A-first");
  ExpectBackendObjects(firstOnA, "on A");
  EXPECT_EQ(CountLinesEqual(kModernActiveLine), 1u);

  ASSERT_TRUE(window_.MakeCurrent(b));
  EXPECT_EQ(QueryStateOrFail().modernActive, 0u) << "the backend belongs to A";
  ExpectBackendObjects(DrawAndFindNewNames("B"), "on B");
  EXPECT_EQ(CountLinesEqual(kModernActiveLine), 2u);
  EXPECT_EQ(QueryStateOrFail().modernActive, 1u);

  ASSERT_TRUE(window_.MakeCurrent(a));
  const LiveNames secondOnA = DrawAndFindNewNames("A-again");
  ExpectBackendObjects(secondOnA, "on A after coming back");
  ExpectAllAlive(firstOnA, "on A while B was current (they can only be forgotten)");
  EXPECT_EQ(CountLinesEqual(kModernActiveLine), 3u);

  const std::vector<BatchVertex> vertices = MakeRectTriangles(6, 0, 0, 16, 16, kOrange);
  const KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, 64, 64);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(kv().DrawBatch(&batch), 1);
  EXPECT_EQ(CountLinesEqual(kModernActiveLine), 3u) << "staying on A must not report again";
  EXPECT_EQ(CountLinesStartingWith(kUnavailablePrefix), 0u);
}

TEST_F(BackendContexts, ShutdownOnItsOwnContextDeletesItsObjectsAndInitializeBuildsAgain) {
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  const LiveNames made = DrawAndFindNewNames("first");
  ExpectBackendObjects(made, "by the first batch");

  kv().Shutdown();
  EXPECT_EQ(CountLinesEqual(kShutdownLine), 1u);
  ExpectNoneAlive(made, "after Shutdown with their context current");

  ClearCapturedLines();
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  ExpectBackendObjects(DrawAndFindNewNames("after-reinitialize"), "after Initialize again");
  EXPECT_EQ(CountLinesEqual(kModernActiveLine), 1u);
}

TEST_F(BackendContexts, ShutdownAwayFromItsContextDeletesNothing) {
  HGLRC other = window_.CreateLegacyContext();
  ASSERT_NE(other, nullptr);
  const struct {
    const char *where;
    HGLRC currentAtShutdown;
  } situations[] = {{"with another context current", other}, {"with no context current", nullptr}};

  for (const auto &s : situations) {
    ASSERT_TRUE(window_.MakeCurrent(context_));
    kv().Shutdown();  // releases what the previous round built, so this round builds anew
    ClearCapturedLines();
    ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
    const LiveNames made = DrawAndFindNewNames("before-shutdown");
    ExpectBackendObjects(made, s.where);

    if (s.currentAtShutdown != nullptr)
      ASSERT_TRUE(window_.MakeCurrent(s.currentAtShutdown));
    else
      GlWindow::ReleaseCurrent();
    kv().Shutdown();
    EXPECT_EQ(CountLinesEqual(kShutdownLine), 1u) << s.where;

    ASSERT_TRUE(window_.MakeCurrent(context_));
    ExpectAllAlive(made, std::string("by Shutdown ") + s.where);
    // The backend was unbound all the same: the next batch builds anew.
    ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
    ExpectBackendObjects(DrawAndFindNewNames("rebuilt"), std::string("after Shutdown ") + s.where);
    EXPECT_EQ(CountLinesEqual(kModernActiveLine), 2u) << s.where;
  }
}

}  // namespace
}  // namespace kvtest
