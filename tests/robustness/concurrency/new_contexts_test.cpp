// Threads that meet contexts at once, with the library built for
// ThreadSanitizer. Where the race is too narrow to meet by chance, the
// stand-in's profile-query hook holds every thread inside the driver's answer
// until all have arrived, so each trial is the interleaving itself:
// - threads that meet one new core context record it in one slot and send
//   its line once;
// - threads that send the lines of recorded but unreported core contexts at
//   once, one line short of the cap, send one line between them.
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

const char kCoreLine[] =
    "core profile context: modern backend and diagnostic badges unavailable; legacy renderer "
    "retained";

// Every thread waits here until `count` threads have arrived.
class Meeting {
 public:
  void Expect(int count) {
    expected_ = count;
    arrived_.store(0);
  }
  void Arrive() {
    arrived_.fetch_add(1);
    while (arrived_.load() < expected_) std::this_thread::yield();
  }

 private:
  int expected_ = 0;
  std::atomic<int> arrived_{0};
};

class NewContexts : public ::testing::Test {
 protected:
  // Every context is a core one.
  void SetUp() override {
    standin::Reset();
    kvtest::ResetLibraryRecords();
    standin::SetString(GL_VERSION, "4.5 Stand-in");
    standin::SetInteger(kProfileMask, 0x1);
  }
  void TearDown() override {
    standin::SetQuiet(false);
    KelvaneOpenGL_Shutdown();
    standin::Reset();
  }

  static void Initialize() {
    kvtest::LineSlots::Clear();
    ASSERT_EQ(kvtest::LineSlots::InitializeLibrary(), 1);
  }

  static size_t CoreLines() {
    const std::vector<std::string> lines = kvtest::LineSlots::Lines();
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), kCoreLine));
  }

  // Slots of this initialization that hold `context`.
  static int SlotsHolding(HGLRC context) {
    const uint32_t epochBits =
        (kv::g_contextProfiles.epoch.load() << kv::ContextProfileSlot::kEpochShift) &
        kv::ContextProfileSlot::kEpochMask;
    int holding = 0;
    for (const kv::ContextProfileSlot &slot : kv::g_contextProfiles.slots)
      holding += (slot.word.load() & kv::ContextProfileSlot::kEpochMask) == epochBits &&
                 slot.context.load() == context;
    return holding;
  }

  // Runs `call(thread)` on `threads` threads at once and waits for them.
  template <typename Call>
  static void OnThreads(int threads, Call call) {
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) running.emplace_back(call, t);
    for (std::thread &thread : running) thread.join();
  }
};

TEST_F(NewContexts, ThreadsMeetingOneNewContextRecordItOnceAndSendOneLine) {
  constexpr int kTrials = 1500;
  Meeting meeting;
  standin::OnProfileQuery([&meeting] { meeting.Arrive(); });
  for (int threads : {2, 4}) {
    SCOPED_TRACE(threads);
    int doubleLines = 0;
    int doubleSlots = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
      ASSERT_NO_FATAL_FAILURE(Initialize());
      meeting.Expect(threads);
      const HGLRC context = standin::Context(0x100 + trial % 64);
      standin::SetQuiet(true);
      OnThreads(threads, [context](int) { EXPECT_TRUE(kv::IsCoreLikeContext(context)); });
      standin::SetQuiet(false);
      EXPECT_GE(CoreLines(), 1u);
      doubleLines += CoreLines() > 1;
      doubleSlots += SlotsHolding(context) > 1;
    }
    printf("%d threads, %d trials: %d with more than one line, %d with more than one slot\n",
           threads, kTrials, doubleLines, doubleSlots);
    EXPECT_EQ(doubleLines, 0);
    EXPECT_EQ(doubleSlots, 0);
  }
}

// Seven core contexts reported, one recorded by a frame, three more evicting
// the first three: four recorded core contexts whose line is still due and
// one line left under the cap. Four threads, one on each, ask at once.
TEST_F(NewContexts, ThreadsRacingAtTheCapSendOneLineBetweenThem) {
  constexpr int kTrials = 2000;
  constexpr int kThreads = 4;
  static_assert(kv::kCoreLinesPerInitialization == 8, "seven reported, one left");
  int overCap = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    ASSERT_NO_FATAL_FAILURE(Initialize());
    for (uintptr_t handle = 1; handle <= 7; ++handle)
      ASSERT_TRUE(kv::IsCoreLikeContext(standin::Context(handle)));
    for (uintptr_t handle = 8; handle <= 11; ++handle)
      ASSERT_TRUE(kv::ContextProfileOf(standin::Context(handle)).lacksFixedFunction);
    ASSERT_EQ(CoreLines(), 7u);

    Meeting start;
    start.Expect(kThreads);
    standin::SetQuiet(true);
    OnThreads(kThreads, [&start](int t) {
      start.Arrive();
      EXPECT_TRUE(kv::IsCoreLikeContext(standin::Context(8 + static_cast<uintptr_t>(t))));
    });
    standin::SetQuiet(false);
    EXPECT_GE(CoreLines(), 8u);
    overCap += CoreLines() > 8;
  }
  printf("%d trials: %d with more than 8 lines\n", kTrials, overCap);
  EXPECT_EQ(overCap, 0);
}

}  // namespace
