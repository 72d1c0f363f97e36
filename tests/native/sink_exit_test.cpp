// A log sink that does not return: it leaves by longjmp or by a C++
// exception from one kind of line, as a host does that guards its callbacks
// or turns a fatal line into an exception. Afterwards the thread is not taken
// for one inside the sink: Shutdown releases and logs, Initialize answers 1,
// frames are counted and batches drawn. Calls from a live sink are still
// refused (sink_reentry_test.cpp), also while another thread's sink comes and
// goes, and the slots of threads that ended after such an exit are reclaimed.
#include <setjmp.h>
#include <string.h>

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
// ending at once (no later call releases their slot), some given the id of
// an ended one. Every line of every thread reaches the sink, and the main
// thread's life cycle is unchanged afterwards.
TEST_F(SinkExitTest, ThousandExitsFromShortLivedThreadsLoseNoLine) {
  constexpr int kThreads = 1000;
  static DWORD lastId;
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    if (i % 10 == 9) standin::ReuseThreadId(lastId);
    const Exit how = i % 2 == 0 ? Exit::kLongjmp : Exit::kThrow;
    const bool callsAgain = i % 4 == 3;
    std::thread([how, callsAgain] {
      lastId = GetCurrentThreadId();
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
  EXPECT_GT(standin::ThreadLookups(), 0u) << "the table never filled: nothing was reclaimed";
  ExpectNormalLifeCycle();
}

// A new thread given the id of one whose sink left is a thread of its own:
// nothing it calls is refused.
TEST_F(SinkExitTest, ThreadWithAReusedIdIsNotRefused) {
  DWORD leftId = 0;
  std::thread([&leftId] {
    leftId = GetCurrentThreadId();
    ASSERT_EQ(LeaveFrom(LineCaseFor("modern shader compile failed label=vertex"), Exit::kLongjmp), 1);
  }).join();
  standin::ReuseThreadId(leftId);
  std::thread([leftId] {
    ASSERT_EQ(GetCurrentThreadId(), leftId);
    ExpectNormalLifeCycle();
  }).join();
}

// Slots of threads whose sink left without unwinding, and that ended then.
// Lines go to ScriptedSink, which leaves by longjmp on "leave", holds the
// sink call open on "hold" and "nested" (with a nested Shutdown inside), and
// keeps every other line.
namespace reclaim {

thread_local jmp_buf *t_target;
std::mutex lock;
std::condition_variable changed;
int stage;                  // "hold": 1 once inside, 2 to go on
int inside;                 // "nested": sinks inside at once
int32_t initializedAfterNested;
int nestedShutdownsServed;  // Shutdowns from inside a sink that were not refused

void NestedShutdown() {
  KelvaneOpenGL_Shutdown();
  if (g_runtime.initialized.load() == 0) ++nestedShutdownsServed;
}

void ScriptedSink(const char *line) {
  if (strcmp(line, "leave") == 0) longjmp(*t_target, 1);
  if (strcmp(line, "hold") == 0) {
    std::unique_lock<std::mutex> hold(lock);
    stage = 1;
    changed.notify_all();
    changed.wait(hold, [] { return stage == 2; });
    hold.unlock();  // a Shutdown that is wrongly served sends its own line here
    KelvaneOpenGL_Shutdown();
    initializedAfterNested = g_runtime.initialized.load();
    return;
  }
  if (strcmp(line, "nested") == 0) {
    // Every sender inside its sink at once, so that their claims are live
    // while the others' reclaims run.
    std::unique_lock<std::mutex> hold(lock);
    ++inside;
    changed.notify_all();
    changed.wait_for(hold, std::chrono::seconds(2), [] { return inside % 4 == 0; });
    hold.unlock();
    NestedShutdown();
  }
  std::lock_guard<std::mutex> hold(lock);
  NativeTest::CaptureLine(line);
}

// A thread that sends a line, leaves its sink by longjmp and ends; answers
// its id.
DWORD LeaveAndEnd() {
  DWORD id = 0;
  std::thread([&id] {
    id = GetCurrentThreadId();
    jmp_buf target;
    t_target = &target;
    if (setjmp(target) == 0) kv::EmitLog("leave");
  }).join();
  return id;
}

// Initialized, with every slot held by a thread that has ended; answers their
// ids. Exits go on until one finds the table full and reclaims it, which
// leaves only that exit's claim; 31 more then fill it again.
std::vector<DWORD> FillWithEndedClaims() {
  EXPECT_FALSE(kv::CalledFromSink());  // ends what the main thread left behind
  NativeTest::InitializeCompanion();
  g_runtime.hostLogFn = ScriptedSink;
  const size_t lookups = standin::ThreadLookups();
  DWORD reclaimer = LeaveAndEnd();
  while (standin::ThreadLookups() == lookups) reclaimer = LeaveAndEnd();
  std::vector<DWORD> ids{reclaimer};
  while (ids.size() < 32) ids.push_back(LeaveAndEnd());
  return ids;
}

}  // namespace reclaim

// Ids of ended threads taken by new threads that never call the companion:
// the slots are still reclaimed, so lines keep flowing, and only the first
// line after the table filled pays for the questions.
TEST_F(SinkExitTest, SlotsOfEndedThreadsAreReclaimedAfterTheirIdsWereReused) {
  const std::vector<DWORD> ids = reclaim::FillWithEndedClaims();
  ClearLines();
  std::atomic<size_t> idle{0};
  std::atomic<bool> release{false};
  std::vector<std::thread> holders;
  for (DWORD id : ids) {
    standin::ReuseThreadId(id);
    holders.emplace_back([&, id] {
      EXPECT_EQ(GetCurrentThreadId(), id);
      ++idle;
      while (!release) std::this_thread::yield();
    });
    while (idle != holders.size()) std::this_thread::yield();  // the id is taken before the next
  }
  const size_t lookupsBefore = standin::ThreadLookups();
  kv::EmitLog("after the table filled");
  const size_t lookupsForFirst = standin::ThreadLookups() - lookupsBefore;
  kv::EmitLog("and the next");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"after the table filled", "and the next"}));
  EXPECT_EQ(lookupsForFirst, 32u) << "one question per slot of the full table";
  EXPECT_EQ(standin::ThreadLookups() - lookupsBefore, lookupsForFirst);
  release = true;
  for (std::thread &t : holders) t.join();
  EXPECT_EQ(standin::OpenThreadHandles(), 0u);
}

// Between a reclaim's question ("has the thread of this slot ended?") and its
// swap, another thread reclaims the slot itself and claims it for a live
// sink call. The first reclaim must leave that claim alone: the live sink's
// nested Shutdown is still refused.
TEST_F(SinkExitTest, AReclaimNeverEndsAClaimMadeAfterItLooked) {
  reclaim::FillWithEndedClaims();
  reclaim::stage = 0;
  reclaim::initializedAfterNested = -1;
  std::thread holder;
  standin::OnNextThreadLookup([&holder](DWORD id) {
    standin::ReuseThreadId(id);  // as if the new claimant had the old id too
    holder = std::thread([] { kv::EmitLog("hold"); });
    std::unique_lock<std::mutex> hold(reclaim::lock);
    reclaim::changed.wait(hold, [] { return reclaim::stage == 1; });
  });
  ClearLines();
  kv::EmitLog("reclaiming");
  ASSERT_TRUE(holder.joinable()) << "the table was not full: nothing was reclaimed";
  {
    std::lock_guard<std::mutex> hold(reclaim::lock);
    reclaim::stage = 2;
    reclaim::changed.notify_all();
  }
  holder.join();
  EXPECT_EQ(Lines(), std::vector<std::string>{"reclaiming"});
  EXPECT_EQ(reclaim::initializedAfterNested, 1) << "the live sink's claim was ended by the reclaim";
  EXPECT_EQ(standin::OpenThreadHandles(), 0u);
}

// Four threads meet a full table at once, each reclaiming while the others'
// new claims become live; every line goes out and every nested Shutdown from
// a live sink is refused.
TEST_F(SinkExitTest, ConcurrentReclaimsEndNoLiveClaim) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    reclaim::FillWithEndedClaims();
    ClearLines();
    reclaim::inside = 0;
    reclaim::nestedShutdownsServed = 0;
    std::atomic<bool> go{false};
    std::vector<std::thread> senders;
    for (int i = 0; i < 4; ++i)
      senders.emplace_back([&go] {
        while (!go) std::this_thread::yield();
        kv::EmitLog("nested");
      });
    go = true;
    for (std::thread &t : senders) t.join();
    EXPECT_EQ(Lines(), std::vector<std::string>(4, "nested"));
    EXPECT_EQ(reclaim::nestedShutdownsServed, 0);
    EXPECT_EQ(g_runtime.initialized.load(), 1);
  }
  EXPECT_EQ(standin::OpenThreadHandles(), 0u);
}

}  // namespace
