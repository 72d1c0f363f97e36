// Two threads, each with its own contexts current, asking the companion at
// once whether their context lacks the fixed-function pipeline: one thread
// has only core-profile contexts, the other only compatibility ones. Each
// thread keeps one context it comes back to and cycles through six more, so
// that the fourteen handles overflow the table of recent contexts and slots
// are rewritten all the time while the other thread reads them. Every call
// must get its own context's answer: a handle paired with another context's
// answer, or a torn slot, shows as a wrong answer (and an unsynchronised
// access as a ThreadSanitizer report). The core line stays within its cap.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "KelvaneOpenGL.h"
#include "base/context_profile.h"
#include "library_records.h"
#include "line_slots.h"
#include "standin_control.h"

namespace {

constexpr GLenum kProfileMask = 0x9126;
constexpr int kCallsPerThread = 600000;
constexpr uintptr_t kKeptContext = 0;  // index of the context each thread comes back to
constexpr uintptr_t kContextsPerThread = 7;

const char kCoreLine[] =
    "core profile context: modern backend and diagnostic badges unavailable; legacy renderer "
    "retained";

// Core contexts are 0x100.., compatibility ones 0x200..
uintptr_t ContextHandle(bool core, uintptr_t index) { return (core ? 0x100 : 0x200) + index; }

struct Tally {
  int calls = 0;
  int wrong = 0;
};

void AskOwnContexts(bool core, const std::atomic<bool> &go, Tally &tally) {
  while (!go.load()) std::this_thread::yield();
  for (int i = 0; i < kCallsPerThread; ++i) {
    // Every other call on the kept context, the others on one of the other
    // six. (Three in four on the kept context let a slot published before
    // its handle go unseen here; one in two showed it thousands of times.)
    const uintptr_t index = i % 2 == 0 ? kKeptContext : 1 + (i / 2) % (kContextsPerThread - 1);
    const uintptr_t handle = ContextHandle(core, index);
    standin::SetThreadContext(handle);
    // Both entry points: the one that reports and the one the snapshot uses.
    const bool lacks = i % 2 == 0 ? kv::IsCoreLikeContext(standin::Context(handle))
                                  : kv::ContextProfileOf(standin::Context(handle)).lacksFixedFunction;
    ++tally.calls;
    if (lacks != core) ++tally.wrong;
  }
  standin::ClearThreadContext();
}

TEST(TwoContexts, EachCallGetsItsOwnContextsAnswerWhileSlotsAreRewritten) {
  standin::Reset();
  kvtest::ResetLibraryRecords();
  kvtest::LineSlots::Clear();
  standin::SetString(GL_VERSION, "4.5 Stand-in");
  for (uintptr_t index = 0; index < kContextsPerThread; ++index) {
    standin::SetContextInteger(ContextHandle(true, index), kProfileMask, 0x1);
    standin::SetContextInteger(ContextHandle(false, index), kProfileMask, 0x2);
  }
  KelvaneOpenGL_InitInfo info = {};
  info.size = sizeof info;
  info.version = kAbiVersion;
  info.logFn = kvtest::LineSlots::Sink;
  ASSERT_EQ(KelvaneOpenGL_Initialize(&info), 1);

  standin::SetQuiet(true);
  std::atomic<bool> go{false};
  Tally core;
  Tally compatibility;
  std::thread coreThread(AskOwnContexts, true, std::cref(go), std::ref(core));
  std::thread compatibilityThread(AskOwnContexts, false, std::cref(go), std::ref(compatibility));
  go.store(true);
  coreThread.join();
  compatibilityThread.join();
  standin::SetQuiet(false);

  EXPECT_EQ(core.calls + compatibility.calls, 2 * kCallsPerThread);
  EXPECT_GE(core.calls + compatibility.calls, 1000000);
  EXPECT_EQ(core.wrong, 0) << "core contexts answered as compatibility ones";
  EXPECT_EQ(compatibility.wrong, 0) << "compatibility contexts answered as core ones";

  const std::vector<std::string> lines = kvtest::LineSlots::Lines();
  const size_t coreLines = static_cast<size_t>(std::count(lines.begin(), lines.end(), kCoreLine));
  EXPECT_GE(coreLines, 1u);
  EXPECT_LE(coreLines, kv::kCoreLinesPerInitialization);
  printf("%d calls, %zu core lines\n", core.calls + compatibility.calls, coreLines);
  KelvaneOpenGL_Shutdown();
}

}  // namespace
