// A log sink that does not return: it leaves by longjmp or by a C++
// exception from one kind of line, as a host does that guards its callbacks
// or turns a fatal line into an exception. Afterwards the thread is not taken
// for one inside the sink: Shutdown releases and logs, Initialize answers 1,
// frames are counted and batches drawn. Calls from a live sink are still
// refused (sink_reentry_test.cpp), also while another thread's sink comes and
// goes. Threads that end with their sink call open free its slot as they end;
// one killed there (no fiber-local callback) keeps it, and refuses nothing.
#include <setjmp.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

#include "base/runtime.h"
#include "base/sink_guard.h"
#include "gl/gl_api.h"
#include "modern/backend.h"
#include "line_cases.h"
#include "native_fixture.h"

namespace {

using kv::g_runtime;

enum class Exit { kLongjmp, kThrow };
struct SinkLeft {};

// The sink leaves once, on the first line that begins with `prefix`, and
// only notes every other line.
struct LeavingSink {
  const char *prefix = nullptr;
  Exit how = Exit::kLongjmp;
  jmp_buf *target = nullptr;
  int left = 0;
};
LeavingSink g_leaving;

void LeaveOnLine(const char *line) {
  NativeTest::CaptureLine(line);
  if (g_leaving.prefix == nullptr || strncmp(line, g_leaving.prefix, strlen(g_leaving.prefix)) != 0)
    return;
  g_leaving.prefix = nullptr;
  ++g_leaving.left;
  if (g_leaving.how == Exit::kLongjmp) longjmp(*g_leaving.target, 1);
  throw SinkLeft{};
}

KelvaneOpenGL_InitInfo InitWith(KelvaneOpenGL_LogFn sink) {
  KelvaneOpenGL_InitInfo info = {};
  info.size = sizeof info;
  info.version = kAbiVersion;
  info.logFn = sink;
  return info;
}

size_t CountLines(const std::string &prefix) {
  size_t count = 0;
  for (const std::string &line : NativeTest::Lines()) count += line.compare(0, prefix.size(), prefix) == 0;
  return count;
}

class SinkExitTest : public NativeTest {
 protected:
  // Initializes with the leaving sink and runs the case until the sink has
  // left; answers how many times it left (1 when the case provoked its line).
  static int LeaveFrom(const LineCase &c, Exit how) {
    jmp_buf target;
    g_leaving = LeavingSink{c.line, how, &target, 0};
    c.script();
    const KelvaneOpenGL_InitInfo info = InitWith(LeaveOnLine);
    if (how == Exit::kLongjmp) {
      if (setjmp(target) == 0) {
        KelvaneOpenGL_Initialize(&info);
        c.action();
      }
    } else {
      try {
        KelvaneOpenGL_Initialize(&info);
        c.action();
      } catch (const SinkLeft &) {
      }
    }
    return g_leaving.left;
  }

  // The whole life cycle from the thread whose sink left: the sink it left is
  // still set, and releases no more.
  static void ExpectNormalLifeCycle() {
    standin::Reset();  // a healthy context and settings from here on
    const int32_t wasInitialized = g_runtime.initialized.load();
    ClearLines();
    KelvaneOpenGL_Shutdown();
    EXPECT_EQ(g_runtime.initialized.load(), 0) << "Shutdown was refused";
    EXPECT_EQ(CountLines("companion shutdown: "), wasInitialized != 0 ? 1u : 0u);
    EXPECT_TRUE(RecordOf(0x1) == nullptr);
    for (const kv::ContextRecord &record : kv::g_contextRecords.records)
      EXPECT_NE(record.word.load(), kv::ContextRecord::kBusy) << "a claim left held";
    EXPECT_TRUE(g_runtime.hostLogFn == nullptr);

    ClearLines();
    const KelvaneOpenGL_InitInfo info = InitWith(LeaveOnLine);
    ASSERT_EQ(KelvaneOpenGL_Initialize(&info), 1);
    EXPECT_EQ(CountLines("companion initialized: "), 1u);
    Frames(4);
    const KelvaneOpenGL_BatchInfo batch = Triangle();
    EXPECT_EQ(KelvaneOpenGL_DrawBatch(&batch), 1);
    KelvaneOpenGL_State state;
    state.size = sizeof state;
    ASSERT_EQ(KelvaneOpenGL_QueryState(&state), 1);
    EXPECT_EQ(state.frames, 4);
    EXPECT_EQ(state.modernDraws, 1);
    EXPECT_EQ(state.fallbacks, 0);
    EXPECT_EQ(CountLines("OpenGL context observed "), 1u);
    EXPECT_EQ(CountLines("modern backend ACTIVE: "), 1u);

    KelvaneOpenGL_Shutdown();
    EXPECT_EQ(g_runtime.initialized.load(), 0);
    EXPECT_EQ(CountLines("companion shutdown: "), 1u);
  }
};

TEST_F(SinkExitTest, AfterASinkLeftEveryExportWorksFromItsThread) {
  for (Exit how : {Exit::kLongjmp, Exit::kThrow}) {
    for (const LineCase &c : LineCases()) {
      SCOPED_TRACE(std::string(how == Exit::kLongjmp ? "longjmp" : "exception") + " from " +
                   c.line);
      SetUp();
      ASSERT_EQ(LeaveFrom(c, how), 1) << "the case never sent its line";
      ExpectNormalLifeCycle();
    }
  }
}

size_t CountCalls(const std::string &prefix) {
  size_t count = 0;
  for (const std::string &call : standin::Calls()) count += call.compare(0, prefix.size(), prefix) == 0;
  return count;
}

// A sink that leaves from a compile or link line, on a driver that keeps
// failing: the objects of the failed build are gone, the context counts as
// failed, and later batches neither build again nor repeat the line.
TEST_F(SinkExitTest, BuildFailureLineLeavesNoObjectAndNoRebuild) {
  const LineCase *failures[] = {&LineCaseFor("modern shader compile failed label=vertex"),
                                &LineCaseFor("modern shader compile failed label=fragment"),
                                &LineCaseFor("modern shader link failed")};
  for (Exit how : {Exit::kLongjmp, Exit::kThrow}) {
    for (const LineCase *c : failures) {
      SCOPED_TRACE(std::string(how == Exit::kLongjmp ? "longjmp" : "exception") + " from " +
                   c->line);
      SetUp();
      ASSERT_EQ(LeaveFrom(*c, how), 1) << "the case never sent its line";
      EXPECT_EQ(CountCalls("glCreateShader("), CountCalls("glDeleteShader("));
      EXPECT_EQ(CountCalls("glCreateProgram("), CountCalls("glDeleteProgram("));
      standin::ClearCalls();
      DrawBatches(3);
      EXPECT_EQ(CountLines(c->line), 1u);
      EXPECT_EQ(CountCalls("glCreateShader("), 0u) << "the failed build was repeated";
    }
  }
}

// A sink that leaves, and then a sink that calls back and returns: the
// slot the first one left behind does not keep the second from being
// recognised, and its nested Shutdown is refused.
TEST_F(SinkExitTest, LiveSinkIsStillRecognisedAfterAnotherLeft) {
  ASSERT_EQ(LeaveFrom(LineCaseFor("companion initialized: "), Exit::kLongjmp), 1);
  standin::Reset();
  static int32_t initializedInside;
  initializedInside = -1;
  const KelvaneOpenGL_InitInfo info = InitWith([](const char *line) {
    NativeTest::CaptureLine(line);
    if (strncmp(line, "OpenGL context observed ", 24) != 0) return;
    KelvaneOpenGL_Shutdown();
    initializedInside = g_runtime.initialized.load();
  });
  ASSERT_EQ(KelvaneOpenGL_Initialize(&info), 1);
  Frames(1);
  EXPECT_EQ(initializedInside, 1) << "the nested Shutdown was not refused";
  KelvaneOpenGL_Shutdown();
  EXPECT_EQ(g_runtime.initialized.load(), 0);
}

// Exits from far deeper on the stack than the later calls, and later calls
// from far deeper than the exit, with the host's own frames written between.
TEST_F(SinkExitTest, CallsFromOtherDepthsAfterAnExitAreNotRefused) {
  struct Deep {
    static void At(int depth, const std::function<void()> &call) {
      volatile char scratch[1024];
      for (size_t i = 0; i < sizeof scratch; ++i) scratch[i] = static_cast<char>(i);
      if (depth == 0)
        call();
      else
        At(depth - 1, call);
      (void)scratch[0];
    }
  };
  for (int exitDepth : {0, 64}) {
    for (int callDepth : {0, 64}) {
      SCOPED_TRACE("exit at depth " + std::to_string(exitDepth) + ", calls at depth " +
                   std::to_string(callDepth));
      SetUp();
      Deep::At(exitDepth, [] { ASSERT_EQ(LeaveFrom(LineCaseFor("modern shader compile failed label=vertex"), Exit::kLongjmp), 1); });
      Deep::At(callDepth, [] { ExpectNormalLifeCycle(); });
    }
  }
}

// Thread A blocks inside its sink while thread B sends a line and leaves its
// own sink; A's sink then calls Shutdown, which is still refused: B's claim
// and release of a slot touched nothing of A's.
TEST_F(SinkExitTest, SinkOfOneThreadStaysRecognisedWhileAnotherComesAndGoes) {
  static std::mutex lock;
  static std::condition_variable changed;
  static int stage;  // 1: A inside its sink, 2: B's line sent and its sink left
  static int32_t initializedAfterNestedShutdown;
  stage = 0;
  initializedAfterNestedShutdown = -1;
  static std::thread::id threadA;
  threadA = std::this_thread::get_id();

  const KelvaneOpenGL_InitInfo info = InitWith([](const char *line) {
    NativeTest::CaptureLine(line);
    if (std::this_thread::get_id() != threadA || stage != 0) return;
    std::unique_lock<std::mutex> hold(lock);
    stage = 1;
    changed.notify_all();
    changed.wait(hold, [] { return stage == 2; });
    KelvaneOpenGL_Shutdown();
    initializedAfterNestedShutdown = g_runtime.initialized.load();
  });
  std::thread b([] {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [] { return stage == 1; });
    Frames(1);  // the context line, through the same sink
    stage = 2;
    changed.notify_all();
  });
  ASSERT_EQ(KelvaneOpenGL_Initialize(&info), 1);
  b.join();
  EXPECT_EQ(CountLines("OpenGL context observed "), 1u) << "B's line";
  EXPECT_EQ(initializedAfterNestedShutdown, 1) << "A's nested Shutdown was not refused";
  EXPECT_EQ(g_runtime.initialized.load(), 1);
  KelvaneOpenGL_Shutdown();
  EXPECT_EQ(g_runtime.initialized.load(), 0);
}

// Short-lived threads whose sink leaves from their first line, most of them
// ending at once: no later call of theirs releases their slot, the end of
// the thread does. Every line of every thread reaches the sink, and the main
// thread's life cycle is unchanged afterwards.
TEST_F(SinkExitTest, ThousandExitsFromShortLivedThreadsLoseNoLine) {
  constexpr int kThreads = 1000;
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    const Exit how = i % 2 == 0 ? Exit::kLongjmp : Exit::kThrow;
    const bool callsAgain = i % 4 == 3;
    std::thread([how, callsAgain] {
      jmp_buf target;
      g_leaving = LeavingSink{"companion initialized: ", how, &target, 0};
      const KelvaneOpenGL_InitInfo info = InitWith(LeaveOnLine);
      if (how == Exit::kLongjmp) {
        if (setjmp(target) == 0) KelvaneOpenGL_Initialize(&info);
      } else {
        try {
          KelvaneOpenGL_Initialize(&info);
        } catch (const SinkLeft &) {
        }
      }
      EXPECT_EQ(g_leaving.left, 1);
      if (callsAgain) Frames(1);  // counted: the thread is not taken for one in its sink
    }).join();
  }
  EXPECT_EQ(CountLines("companion initialized: "), static_cast<size_t>(kThreads));
  ExpectNormalLifeCycle();
}

// Threads whose sink call is still open when they end: the sink waits while
// the thread is ended under it, as ExitThread from the sink ends it. Lines
// go to ScriptedSink, which holds the call open on "hold" and "nested" (with a
// nested Shutdown inside) and keeps every other line.
namespace ended {

std::mutex lock;
std::condition_variable changed;
int stage;  // "hold": 1 once inside, 2 to go on
int32_t initializedAfterNested;

void ScriptedSink(const char *line) {
  if (strcmp(line, "hold") == 0 || strcmp(line, "nested") == 0) {
    std::unique_lock<std::mutex> hold(lock);
    stage = 1;
    changed.notify_all();
    changed.wait(hold, [] { return stage == 2; });
    hold.unlock();
    if (strcmp(line, "nested") == 0) {
      KelvaneOpenGL_Shutdown();
      initializedAfterNested = g_runtime.initialized.load();
    }
    return;
  }
  std::lock_guard<std::mutex> hold(lock);
  NativeTest::CaptureLine(line);
}

// A thread that sends `line` and ends while its sink call is open, as a
// register-only jump out of the sink and then the end of the thread leave
// it: the test's own frames stay on the stack, no later call of the thread
// comes. Answers when the thread has ended.
void EndInsideTheSink(bool terminated) {
  std::thread([terminated] {
    jmp_buf target;
    static thread_local jmp_buf *t_target;
    t_target = &target;
    g_runtime.hostLogFn = [](const char *line) {
      if (strcmp(line, "leave") == 0) longjmp(*t_target, 1);
      ScriptedSink(line);
    };
    if (setjmp(target) == 0) kv::EmitLog("leave");
    g_runtime.hostLogFn = ScriptedSink;
    if (terminated) standin::TerminateThisThread();
  }).join();
}

}  // namespace ended

// More threads than there are slots end with their sink calls open; every
// line sent afterwards still goes out, from new threads and the main one,
// and a live sink's nested Shutdown is still refused.
TEST_F(SinkExitTest, ThreadsThatEndInsideTheirSinkLeaveNoClaimBehind) {
  InitializeCompanion();
  g_runtime.hostLogFn = ended::ScriptedSink;
  for (int i = 0; i < 40; ++i) ended::EndInsideTheSink(false);
  ClearLines();
  std::thread([] { kv::EmitLog("from a new thread"); }).join();
  kv::EmitLog("from the main thread");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"from a new thread", "from the main thread"}));

  ended::stage = 0;
  ended::initializedAfterNested = -1;
  std::thread live([] { kv::EmitLog("nested"); });
  {
    std::unique_lock<std::mutex> hold(ended::lock);
    EXPECT_TRUE(ended::changed.wait_for(hold, std::chrono::seconds(10),
                                        [] { return ended::stage == 1; }))
        << "the live sink was never called";
    ended::stage = 2;
    ended::changed.notify_all();
  }
  live.join();
  EXPECT_EQ(ended::initializedAfterNested, 1) << "the live sink's nested Shutdown was served";
}

// A thread killed inside its sink (TerminateThread runs no callback) keeps
// its slot, and refuses nothing: every later call of every thread is served.
// Once every slot is so held, lines are no longer sent; calls are still
// served. In a child process, since the slots stay held for good.
TEST_F(SinkExitTest, ThreadsKilledInsideTheirSinkCostLinesNotCalls) {
  EXPECT_EXIT(
      {
        InitializeCompanion();
        g_runtime.hostLogFn = ended::ScriptedSink;
        ended::EndInsideTheSink(true);
        ClearLines();
        KelvaneOpenGL_Shutdown();
        const bool served = g_runtime.initialized.load() == 0 && CountLines("companion shutdown: ") == 1;
        for (int i = 0; i < 40; ++i) ended::EndInsideTheSink(true);
        ClearLines();
        InitializeCompanion();
        g_runtime.hostLogFn = ended::ScriptedSink;
        std::thread([] { KelvaneOpenGL_Shutdown(); }).join();
        const bool servedWhenFull = g_runtime.initialized.load() == 0;
        kv::EmitLog("a line");
        fprintf(stderr, "served=%d servedWhenFull=%d lines=%zu\n", served, servedWhenFull,
                Lines().size());
        _exit(served && servedWhenFull && Lines().empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "served=1 servedWhenFull=1 lines=0");
}

// When no fiber-local or thread-local index can be had, no line is sent,
// since no claim could be ended with its fiber; every call is served.
TEST_F(SinkExitTest, WithoutLocalStorageNoLineIsSentAndNothingRefused) {
  EXPECT_EXIT(
      {
        kv::ReleaseSinkGuard();  // as at load: none taken yet
        standin::ExhaustLocalStorage(true);
        const KelvaneOpenGL_InitInfo info = InitWith(NativeTest::CaptureLine);
        const int32_t initialized = KelvaneOpenGL_Initialize(&info);
        KelvaneOpenGL_Shutdown();
        fprintf(stderr, "lines=%zu initialized=%d then %d\n", Lines().size(), initialized,
                g_runtime.initialized.load());
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "lines=0 initialized=1 then 0");
}

// Unloading gives both indexes back; a later load takes them anew.
TEST_F(SinkExitTest, ReleaseGivesTheIndexesBack) {
  InitializeCompanion();  // its greeting took them
  EXPECT_EQ(standin::LocalIndexesHeld(), 2u);
  kv::ReleaseSinkGuard();
  EXPECT_EQ(standin::LocalIndexesHeld(), 0u);
  kv::EmitLog("after a new load");
  EXPECT_EQ(Lines(), std::vector<std::string>{"after a new load"});
  EXPECT_EQ(standin::LocalIndexesHeld(), 2u);
}

}  // namespace
