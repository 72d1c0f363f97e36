// Two threads, each with its own contexts current, asking the companion at
// once for their context's profile. Each thread keeps one context it comes
// back to and cycles through six more, so that the fourteen handles overflow
// the table of recent contexts and slots are rewritten all the time while
// the other thread reads them. Every call must get its own context's answer:
// a handle paired with another context's answer, or a torn slot, shows as a
// wrong answer (and an unsynchronised access as a ThreadSanitizer report).
// Two pairs of threads:
// - one with only core-profile contexts, one with only compatibility ones,
//   both through the entry point that reports and the one frames use; the
//   core line stays within its cap;
// - two with only core-profile contexts whose extension lists differ, through
//   the frames' entry point alone: the two threads' slot words then read
//   alike, and only the generation a write moves on tells a rewritten slot
//   from the one a reader began with.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <ostream>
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
constexpr GLenum kNumExtensions = 0x821D;
constexpr int kCallsPerThread = 600000;
constexpr uintptr_t kKeptContext = 0;  // index of the context each thread comes back to
constexpr uintptr_t kContextsPerThread = 7;

const char kCoreLine[] =
    "core profile context: modern backend and diagnostic badges unavailable; legacy renderer "
    "retained";

// What one thread's contexts are: the answers of the profile mask and of the
// extension count (the first `extensions` names of the shared list).
struct ThreadContexts {
  GLint profileMask;
  GLint extensions;
  kv::ContextProfile expected;
};

struct PairCase {
  const char *name;
  ThreadContexts threads[2];
  bool reportToo;  // every other call through the entry point that reports
};

const PairCase kPairs[] = {
    {"CoreAndCompatibility", {{0x1, 0, {true, 0}}, {0x2, 0, {false, 0}}}, true},
    {"CoreWithOtherExtensionsFramesOnly",
     {{0x1, 1, {true, kCapTimerQuery}}, {0x1, 2, {true, kCapTimerQuery | kCapBufferStorage}}},
     false},
};

void PrintTo(const PairCase &c, std::ostream *out) { *out << c.name; }

// The first thread's contexts are 0x100.., the second's 0x200..
uintptr_t ContextHandle(int thread, uintptr_t index) { return 0x100 * (thread + 1) + index; }

struct Tally {
  int calls = 0;
  int wrong = 0;
};

void AskOwnContexts(int thread, const PairCase &pair, const std::atomic<bool> &go, Tally &tally) {
  const kv::ContextProfile expected = pair.threads[thread].expected;
  while (!go.load()) std::this_thread::yield();
  for (int i = 0; i < kCallsPerThread; ++i) {
    // Every other call on the kept context, the others on one of the other
    // six. (Three in four on the kept context let a slot published before
    // its handle go unseen here; one in two showed it thousands of times.)
    const uintptr_t index = i % 2 == 0 ? kKeptContext : 1 + (i / 2) % (kContextsPerThread - 1);
    const uintptr_t handle = ContextHandle(thread, index);
    standin::SetThreadContext(handle);
    bool right = false;
    if (pair.reportToo && i % 2 == 0) {
      right = kv::IsCoreLikeContext(standin::Context(handle)) == expected.lacksFixedFunction;
    } else {
      const kv::ContextProfile answer = kv::ContextProfileOf(standin::Context(handle));
      right = answer.lacksFixedFunction == expected.lacksFixedFunction &&
              answer.extensionBits == expected.extensionBits;
    }
    ++tally.calls;
    if (!right) ++tally.wrong;
  }
  standin::ClearThreadContext();
}

class TwoContexts : public ::testing::TestWithParam<PairCase> {};

TEST_P(TwoContexts, EachCallGetsItsOwnContextsAnswerWhileSlotsAreRewritten) {
  const PairCase &pair = GetParam();
  standin::Reset();
  kvtest::ResetLibraryRecords();
  kvtest::LineSlots::Clear();
  standin::SetString(GL_VERSION, "4.5 Stand-in");
  standin::SetIndexedExtensions({"GL_ARB_timer_query", "GL_ARB_buffer_storage"});
  for (int thread = 0; thread < 2; ++thread)
    for (uintptr_t index = 0; index < kContextsPerThread; ++index) {
      const uintptr_t handle = ContextHandle(thread, index);
      standin::SetContextInteger(handle, kProfileMask, pair.threads[thread].profileMask);
      standin::SetContextInteger(handle, kNumExtensions, pair.threads[thread].extensions);
    }
  ASSERT_EQ(kvtest::LineSlots::InitializeLibrary(), 1);
  kvtest::LineSlots::Clear();

  standin::SetQuiet(true);
  std::atomic<bool> go{false};
  Tally tallies[2];
  std::thread first(AskOwnContexts, 0, std::cref(pair), std::cref(go), std::ref(tallies[0]));
  std::thread second(AskOwnContexts, 1, std::cref(pair), std::cref(go), std::ref(tallies[1]));
  go.store(true);
  first.join();
  second.join();
  standin::SetQuiet(false);

  EXPECT_EQ(tallies[0].calls + tallies[1].calls, 2 * kCallsPerThread);
  EXPECT_GE(tallies[0].calls + tallies[1].calls, 1000000);
  EXPECT_EQ(tallies[0].wrong, 0) << "the first thread's contexts answered as another's";
  EXPECT_EQ(tallies[1].wrong, 0) << "the second thread's contexts answered as another's";

  const std::vector<std::string> lines = kvtest::LineSlots::Lines();
  const size_t coreLines = static_cast<size_t>(std::count(lines.begin(), lines.end(), kCoreLine));
  if (pair.reportToo) {
    EXPECT_GE(coreLines, 1u);
  } else {
    EXPECT_EQ(coreLines, 0u) << "frames send no line";
  }
  EXPECT_LE(coreLines, kv::kCoreLinesPerInitialization);
  printf("%d calls, %d and %d wrong, %zu core lines\n", tallies[0].calls + tallies[1].calls,
         tallies[0].wrong, tallies[1].wrong, coreLines);
  KelvaneOpenGL_Shutdown();
}

INSTANTIATE_TEST_SUITE_P(Pairs, TwoContexts, ::testing::ValuesIn(kPairs),
                         [](const ::testing::TestParamInfo<PairCase> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
