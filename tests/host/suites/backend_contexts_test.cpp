// The modern backend on real contexts: built once per context and reported
// once, also when contexts take turns every frame (each keeps its own set
// and finds it again on every return), more contexts in turn than the
// library keeps are declined rather than given a second set, and Shutdown
// deletes the set of the context current then, while the others keep
// theirs for after the next Initialize.
//
// The library's objects are found by their names: in a fresh context the
// driver hands out names from 1, so the program, shader, buffer and vertex
// array names that come alive during a first batch are the library's.
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "backend_lines.h"
#include "batch_support.h"
#include "host_gl.h"
#include "lifecycle_lines.h"
#include "settings_file.h"

namespace kvtest {
namespace {

const Rgba kOrange = {255, 140, 0, 255};

// The programs among the names (a linked program keeps its shaders alive).
size_t Programs(const LiveNames &names) {
  size_t programs = 0;
  for (GLuint name : names.programsAndShaders) programs += Gl().IsProgram(name) ? 1 : 0;
  return programs;
}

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

// A switch to another context and back finds each context's set again.
// (Until 3.2.1 the library held one context: every switch forgot the other
// context's objects, built a new set and sent another ACTIVE line.)
TEST_F(BackendContexts, ASwitchAndBackFindsEachContextsSetAgain) {
  HGLRC a = context_;
  HGLRC b = window_.CreateLegacyContext();
  ASSERT_NE(b, nullptr);
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());

  const LiveNames firstOnA = DrawAndFindNewNames("A-first");
  ExpectBackendObjects(firstOnA, "on A");
  EXPECT_EQ(CountLinesEqual(kModernActiveLine), 1u);

  ASSERT_TRUE(window_.MakeCurrent(b));
  EXPECT_EQ(QueryStateOrFail().modernActive, 0u) << "nothing is built in B yet";
  ExpectBackendObjects(DrawAndFindNewNames("B"), "on B");
  EXPECT_EQ(CountLinesEqual(kModernActiveLine), 2u);
  EXPECT_EQ(QueryStateOrFail().modernActive, 1u);

  ASSERT_TRUE(window_.MakeCurrent(a));
  EXPECT_EQ(QueryStateOrFail().modernActive, 1u) << "A's set is known before its next batch";
  const LiveNames secondOnA = DrawAndFindNewNames("A-again");
  EXPECT_TRUE(secondOnA.programsAndShaders.empty() && secondOnA.buffers.empty() &&
              secondOnA.vertexArrays.empty())
      << "a second set was built in A";
  ExpectAllAlive(firstOnA, "on A while B was current");
  EXPECT_EQ(CountLinesEqual(kModernActiveLine), 2u);
  EXPECT_EQ(CountLinesStartingWith(kUnavailablePrefix), 0u);
}

// Two contexts of one window take turns every frame, as a host with two
// views does, with both badges on and one batch per frame: one set in each
// (a program, a vertex array, the batch buffer and the probe's buffer),
// two ACTIVE lines in all, every batch drawn like the reference, and the
// host's own objects in each context left alone. Then Shutdown with A
// current deletes A's set only; after Initialize B's set is used again.
TEST_F(BackendContexts, TwoContextsTakingTurnsEveryFrameKeepOneSetEach) {
  constexpr int kFrames = 120;
  ASSERT_TRUE(WriteSettingsFile({{"DiagnosticOverlay", "1"},
                                 {"BackendProbeOverlay", "1"},
                                 {"RequireDedicatedGpuForBackendProbe", "0"}}));
  HGLRC contexts[2] = {context_, window_.CreateLegacyContext()};
  ASSERT_NE(contexts[1], nullptr);
  // The host's own objects in each context, made first: names 1 and up.
  GLuint hostBuffer[2] = {};
  GLuint hostVertexArray[2] = {};
  LiveNames hostNames[2];
  for (int c = 0; c < 2; ++c) {
    ASSERT_TRUE(window_.MakeCurrent(contexts[c]));
    Gl().GenBuffers(1, &hostBuffer[c]);
    Gl().BindBuffer(GL_ARRAY_BUFFER, hostBuffer[c]);
    Gl().BufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    Gl().BindBuffer(GL_ARRAY_BUFFER, 0);
    Gl().GenVertexArrays(1, &hostVertexArray[c]);
    Gl().BindVertexArray(hostVertexArray[c]);
    Gl().BindVertexArray(0);
    hostNames[c] = FindLiveNames();
  }
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());

  const std::vector<BatchVertex> vertices = MakeRectTriangles(6, 8, 8, 32, 24, kOrange);
  const KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, 64, 64);
  const KelvaneOpenGL_FrameInfo frame = MakeFrameInfo(3);
  for (int i = 0; i < kFrames; ++i) {
    const int c = i % 2;
    ASSERT_TRUE(window_.MakeCurrent(contexts[c]));
    if (i >= 2) {
      EXPECT_EQ(QueryStateOrFail().modernActive, 1u) << "frame " << i;
    }
    kv().OnFrame(&frame);
    ExpectDrawnLikeReference(kv(), batch, {0, 0, 0.5f, 1}, "frame-" + std::to_string(i));
    if (HasFailure()) return;
  }

  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c == 0 ? "context A" : "context B");
    ASSERT_TRUE(window_.MakeCurrent(contexts[c]));
    const LiveNames made = NewNames(hostNames[c], FindLiveNames());
    EXPECT_EQ(Programs(made), 1u);
    EXPECT_EQ(made.vertexArrays.size(), 1u);
    EXPECT_EQ(made.buffers.size(), 2u) << "the batch buffer and the probe's";
    EXPECT_TRUE(Gl().IsBuffer(hostBuffer[c]));
    EXPECT_TRUE(Gl().IsVertexArray(hostVertexArray[c]));
    EXPECT_TRUE(NewNames(FindLiveNames(), hostNames[c]).buffers.empty()) << "a host object went";
  }
  EXPECT_EQ(CountLinesEqual(kModernActiveLine), 2u);
  const KelvaneOpenGL_State state = QueryStateOrFail();
  EXPECT_EQ(state.modernDraws, kFrames);
  EXPECT_EQ(state.fallbacks, 0);

  // Shutdown with A current: A's set and probe buffer go, B keeps its own.
  ASSERT_TRUE(window_.MakeCurrent(contexts[0]));
  kv().Shutdown();
  const LiveNames leftInA = NewNames(hostNames[0], FindLiveNames());
  EXPECT_TRUE(leftInA.programsAndShaders.empty() && leftInA.buffers.empty() &&
              leftInA.vertexArrays.empty())
      << leftInA.buffers.size() << " buffers, " << leftInA.vertexArrays.size()
      << " vertex arrays, " << leftInA.programsAndShaders.size() << " programs left in A";
  EXPECT_TRUE(Gl().IsBuffer(hostBuffer[0]) && Gl().IsVertexArray(hostVertexArray[0]));
  ASSERT_TRUE(window_.MakeCurrent(contexts[1]));
  const LiveNames keptInB = NewNames(hostNames[1], FindLiveNames());

  // After Initialize, B draws with the set it kept: nothing new in B.
  ClearCapturedLines();
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  EXPECT_EQ(QueryStateOrFail().modernActive, 1u);
  for (int i = 0; i < 4; ++i) {
    kv().OnFrame(&frame);
    ExpectDrawnLikeReference(kv(), batch, {0, 0, 0.5f, 1}, "after-initialize");
  }
  const LiveNames nowInB = NewNames(hostNames[1], FindLiveNames());
  EXPECT_EQ(nowInB.programsAndShaders, keptInB.programsAndShaders);
  EXPECT_EQ(nowInB.buffers, keptInB.buffers);
  EXPECT_EQ(nowInB.vertexArrays, keptInB.vertexArrays);
  EXPECT_EQ(CountLinesEqual(kModernActiveLine), 0u) << "nothing was built";
  kv().Shutdown();
  EXPECT_TRUE(FindLiveNames().buffers.size() == hostNames[1].buffers.size())
      << "Shutdown with B current deletes B's set";
}

// More contexts alive at once than the library keeps. A suite of its own,
// so that the one driver that cannot hold that many skips it alone:
// softpipe's contexts are large enough that a 32-bit process runs out of
// address space after a handful (here the sixth live context's
// wglCreateContext ended the process with an X error), while the 64-bit
// build holds all of them.
class BackendContextsBeyondTable : public BackendContexts {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(BackendContexts::SetUp());
    if (IsSkipped()) return;
    const char *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
    if (sizeof(void *) == 4 && renderer != nullptr && strncmp(renderer, "softpipe", 8) == 0)
      GTEST_SKIP() << "softpipe holds only a handful of contexts at once in a 32-bit process";
  }
};

// More contexts in turn than the library keeps (64), cycled several times:
// no context ever holds two sets; each batch is drawn like the reference,
// or declined (and then drawn by the host); at most one ACTIVE line per
// context.
TEST_F(BackendContextsBeyondTable, MoreContextsInTurnThanTheLibraryKeepsNeverGetTwoSets) {
  constexpr int kContexts = 67;
  constexpr int kRounds = 3;
  std::vector<HGLRC> contexts;
  for (int c = 0; c < kContexts; ++c) {
    contexts.push_back(c == 0 ? context_ : window_.CreateLegacyContext());
    ASSERT_NE(contexts.back(), nullptr);
  }
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  const std::vector<BatchVertex> vertices = MakeRectTriangles(6, 8, 8, 32, 24, kOrange);
  const KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, 64, 64);
  std::vector<int> drawn(kContexts, 0);
  for (int round = 0; round < kRounds; ++round) {
    for (int c = 0; c < kContexts; ++c) {
      ASSERT_TRUE(window_.MakeCurrent(contexts[c]));
      const int result = kv().DrawBatch(&batch);
      ASSERT_TRUE(result == 0 || result == 1);
      drawn[c] += result;
    }
  }
  // Each context drew every time or never, holds one set at most (the
  // library deletes nothing in a context that is not current, so a second
  // set made in any round would still be there), and the picture is the
  // same either way.
  int served = 0;
  for (int c = 0; c < kContexts; ++c) {
    EXPECT_TRUE(drawn[c] == 0 || drawn[c] == kRounds) << "context " << c << " drew " << drawn[c];
    served += drawn[c] == kRounds;
    ASSERT_TRUE(window_.MakeCurrent(contexts[c]));
    const LiveNames names = FindLiveNames();
    EXPECT_LE(Programs(names), 1u) << "context " << c;
    EXPECT_LE(names.vertexArrays.size(), 1u) << "context " << c;
    EXPECT_LE(names.buffers.size(), 1u) << "context " << c;
    if (drawn[c] != 0) ExpectDrawnLikeReference(kv(), batch, {0, 0, 0.5f, 1}, "context-" + std::to_string(c));
  }
  // 64 at most; fewer by the records that contexts of earlier tests in this
  // process, destroyed within the last ten seconds, still hold.
  EXPECT_LE(served, 64);
  EXPECT_GE(served, 60);
  EXPECT_EQ(CountLinesEqual(kModernActiveLine), static_cast<size_t>(served));
  const KelvaneOpenGL_State state = QueryStateOrFail();
  EXPECT_EQ(state.fallbacks, (kContexts - served) * kRounds);

  // Shutdown with each context current in turn deletes its set, which the
  // host does before it destroys its contexts; then the table is free for
  // the contexts of later tests.
  for (int c = 0; c < kContexts; ++c) {
    ASSERT_TRUE(window_.MakeCurrent(contexts[c]));
    if (c != 0) {
      ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
    }
    kv().Shutdown();
    const LiveNames left = FindLiveNames();
    EXPECT_TRUE(left.programsAndShaders.empty() && left.buffers.empty() &&
                left.vertexArrays.empty())
        << "context " << c;
  }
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

// Shutdown with another context, or none, current cannot delete the set: it
// stays with its context, and after Initialize that context draws with it
// again instead of building a second one. (Until 3.2.1 the set was
// forgotten and a second one built.)
TEST_F(BackendContexts, ShutdownAwayFromItsContextKeepsTheSetForItsNextTurn) {
  HGLRC other = window_.CreateLegacyContext();
  ASSERT_NE(other, nullptr);
  const struct {
    const char *where;
    HGLRC currentAtShutdown;
  } situations[] = {{"with another context current", other}, {"with no context current", nullptr}};

  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  const LiveNames made = DrawAndFindNewNames("before-shutdown");
  ExpectBackendObjects(made, "by the first batch");
  for (const auto &s : situations) {
    if (s.currentAtShutdown != nullptr) {
      ASSERT_TRUE(window_.MakeCurrent(s.currentAtShutdown));
    } else {
      GlWindow::ReleaseCurrent();
    }
    kv().Shutdown();
    EXPECT_EQ(CountLinesEqual(kShutdownLine), 1u) << s.where;

    ASSERT_TRUE(window_.MakeCurrent(context_));
    ExpectAllAlive(made, std::string("by Shutdown ") + s.where);
    ClearCapturedLines();
    ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
    const LiveNames again = DrawAndFindNewNames("after-initialize");
    EXPECT_TRUE(again.programsAndShaders.empty() && again.buffers.empty() &&
                again.vertexArrays.empty())
        << "a second set was built " << s.where;
    EXPECT_EQ(CountLinesEqual(kModernActiveLine), 0u) << s.where;
    ClearCapturedLines();
  }
  kv().Shutdown();
  ExpectNoneAlive(made, "after Shutdown with their context current");
}

}  // namespace
}  // namespace kvtest
