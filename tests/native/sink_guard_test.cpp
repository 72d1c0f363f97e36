// The sink guard's claims, driven directly: a claim made from a record in
// the test's own frame, then the question a later export asks
// (CalledFromSink) from below that frame, after the record, the thread or
// the fiber changed the way a sink that left without unwinding, a fiber
// switch, a fiber resumed on another thread or the end of a fiber change
// them. What the exports do with the answer is in sink_exit_test.cpp and
// sink_reentry_test.cpp.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "base/sink_guard.h"
#include "native_fixture.h"

namespace {

using kv::SinkCallRecord;
using kv::SinkClaim;

constexpr size_t kWords = sizeof(SinkCallRecord) / sizeof(uintptr_t);

using SinkGuardTest = NativeTest;

// Asked from a frame of its own, below the caller's, as an export is.
__attribute__((noinline)) bool AskFromBelow() { return kv::CalledFromSink(); }

// What EmitLog keeps in its frame. (A call from above a record whose words
// are intact is covered by sink_exit_test.cpp's calls from other depths.)
struct Sending {
  SinkCallRecord record;
  SinkClaim claim;
};

// A sink call whose sink left without unwinding: the record stays where it
// was written, the claim is never ended by its call.
TEST_F(SinkGuardTest, ARecordOverwrittenAnywhereEndsItsClaim) {
  const struct {
    const char *where;
    size_t word;
  } kOverwrites[] = {{"first word", 0}, {"middle word", kWords / 2}, {"last word", kWords - 1}};
  for (const auto &c : kOverwrites) {
    SCOPED_TRACE(c.where);
    Sending s;
    ASSERT_TRUE(kv::EnterSink(s.record, s.claim));
    EXPECT_TRUE(AskFromBelow()) << "intact and above: the sink call is live";
    s.record.words[c.word] ^= 1u;  // what a host frame laid over the room leaves
    EXPECT_FALSE(AskFromBelow()) << "a frame was laid over the record: the call has ended";
    s.record.words[c.word] ^= 1u;
    EXPECT_FALSE(AskFromBelow()) << "the claim was ended, and stays ended";
  }
}

// Each claim has its own token: a sink call made from the same place as one
// that left without unwinding writes its own token over the old record, so
// the old claim ends there and then, and once the new call returns nothing
// of either is taken for a live sink call.
TEST_F(SinkGuardTest, AClaimFromTheSamePlaceDoesNotRenewAnOldOne) {
  Sending s;
  ASSERT_TRUE(kv::EnterSink(s.record, s.claim));
  const SinkClaim left = s.claim;
  ASSERT_TRUE(kv::EnterSink(s.record, s.claim));
  EXPECT_NE(left.token, s.claim.token);
  EXPECT_TRUE(AskFromBelow());
  kv::LeaveSink(s.claim);
  EXPECT_FALSE(AskFromBelow()) << "the old claim was taken for live";
}

// Ending a claim twice, or after its slot was claimed anew, leaves the new
// claim alone.
TEST_F(SinkGuardTest, AStaleEndLeavesTheNextClaimOfItsSlotAlone) {
  Sending first;
  ASSERT_TRUE(kv::EnterSink(first.record, first.claim));
  kv::LeaveSink(first.claim);
  Sending second;
  ASSERT_TRUE(kv::EnterSink(second.record, second.claim));
  ASSERT_EQ(second.claim.slot, first.claim.slot) << "the freed slot is the first one free";
  kv::LeaveSink(first.claim);
  EXPECT_TRUE(AskFromBelow()) << "a stale end freed a live claim";
  kv::LeaveSink(second.claim);
  EXPECT_FALSE(AskFromBelow());
}

// A sink call suspended on another fiber of the thread: a call from this
// fiber is refused whatever this stack holds, and the claim survives until
// its own fiber runs again and finds its record gone.
TEST_F(SinkGuardTest, ACallFromAnotherFiberIsRefusedAndEndsNothing) {
  Sending s;
  ASSERT_TRUE(kv::EnterSink(s.record, s.claim));
  StandinFiber *other = standin::CreateFiber();
  StandinFiber *own = standin::SwitchToFiber(other);
  EXPECT_TRUE(AskFromBelow()) << "the suspended sink call's fiber is not this one";
  s.record.words[0] ^= 1u;  // this fiber's frames are no evidence about the other
  EXPECT_TRUE(AskFromBelow());
  standin::SwitchToFiber(own);
  EXPECT_FALSE(AskFromBelow()) << "back on its own fiber, the overwritten record ends the claim";
  standin::DeleteFiber(other);
}

// Two threads that take turns, one step at a time. Each step runs below a
// sending frame that stays on its thread's stack until the end.
class TwoThreads {
 public:
  TwoThreads() {
    for (int me : {0, 1}) threads_[me] = std::thread([this, me] { Run(me); });
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return frames_[0] != nullptr && frames_[1] != nullptr; });
  }
  ~TwoThreads() {
    for (int me : {0, 1}) On(me, nullptr);
    for (std::thread &t : threads_) t.join();
  }
  Sending &FrameOf(int thread) { return *frames_[thread]; }
  // Runs `step` on thread 0 or 1 and waits for it; an empty step ends it.
  void On(int thread, std::function<void()> step) {
    std::unique_lock<std::mutex> hold(lock_);
    step_ = std::move(step);
    turn_ = thread;
    changed_.notify_all();
    changed_.wait(hold, [this] { return turn_ == kNobody; });
  }

 private:
  static constexpr int kNobody = -1;
  void Run(int me) {
    Sending frame;
    std::unique_lock<std::mutex> hold(lock_);
    frames_[me] = &frame;
    changed_.notify_all();
    for (bool more = true; more;) {
      changed_.wait(hold, [this, me] { return turn_ == me; });
      more = static_cast<bool>(step_);
      if (more) step_();
      turn_ = kNobody;
      changed_.notify_all();
    }
  }
  std::mutex lock_;
  std::condition_variable changed_;
  std::function<void()> step_;
  int turn_ = kNobody;
  Sending *frames_[2] = {};
  std::thread threads_[2];
};

// A sink's fiber resumed on another thread, as a fiber job system resumes
// it: there it is still inside its sink call; the first thread's other
// fibers are served once the fiber has run elsewhere, and the second
// thread's are refused while the sink call is suspended there. The fiber's
// sending frame stands on the second thread's stack, where the fiber's
// frames are when it runs there (the stand-in moves no stack with a fiber).
TEST_F(SinkGuardTest, ASinkFiberResumedOnAnotherThreadIsStillInItsSink) {
  StandinFiber *sinkFiber = standin::CreateFiber();
  {
    TwoThreads threads;
    Sending &sending = threads.FrameOf(1);
    StandinFiber *own[2] = {};
    threads.On(0, [&] {
      own[0] = standin::SwitchToFiber(sinkFiber);
      ASSERT_TRUE(kv::EnterSink(sending.record, sending.claim));
      standin::SwitchToFiber(own[0]);  // the sink switches back to the thread's own fiber
      EXPECT_TRUE(AskFromBelow()) << "another fiber of the sending thread was served";
    });
    threads.On(1, [&] {
      EXPECT_FALSE(AskFromBelow()) << "a thread with no sink call was refused";
      own[1] = standin::SwitchToFiber(sinkFiber);  // the sink's fiber resumes here
      EXPECT_TRUE(AskFromBelow()) << "the sink's nested call was served on its new thread";
      standin::SwitchToFiber(own[1]);
      EXPECT_TRUE(AskFromBelow()) << "another fiber of the thread where the sink waits was served";
    });
    threads.On(0, [&] {
      EXPECT_FALSE(AskFromBelow()) << "refused after the sink's fiber had moved on";
    });
    threads.On(1, [&] {
      standin::SwitchToFiber(sinkFiber);
      kv::LeaveSink(sending.claim);  // the sink returns, and its export with it
      EXPECT_FALSE(AskFromBelow());
      standin::SwitchToFiber(own[1]);
      EXPECT_FALSE(AskFromBelow()) << "refused after the sink call ended";
    });
    threads.On(0, [&] { EXPECT_FALSE(AskFromBelow()); });
  }
  standin::DeleteFiber(sinkFiber);
}

// A fiber deleted while its sink call is suspended: the fiber-local callback
// ends the claim, and the thread's other fibers are served again.
TEST_F(SinkGuardTest, AFiberDeletedInItsSinkLeavesNothingRefused) {
  TwoThreads threads;
  threads.On(0, [&] {
    StandinFiber *sinkFiber = standin::CreateFiber();
    StandinFiber *own = standin::SwitchToFiber(sinkFiber);
    Sending &sending = threads.FrameOf(0);
    ASSERT_TRUE(kv::EnterSink(sending.record, sending.claim));
    standin::SwitchToFiber(own);
    ASSERT_TRUE(AskFromBelow());
    standin::DeleteFiber(sinkFiber);
    EXPECT_FALSE(AskFromBelow()) << "the deleted fiber's claim still held";
  });
}

}  // namespace
