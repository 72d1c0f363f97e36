// The sink guard's claims, driven directly: a claim made from a record in
// the test's own frame, then the question a later export asks
// (CalledFromSink) from below that frame, after the record, the thread or
// the fiber changed the way a sink that left without unwinding, a new thread
// with an old id or a fiber switch change them. What the exports do with the
// answer is in sink_exit_test.cpp and sink_reentry_test.cpp.
#include <string>
#include <thread>

#include "base/sink_guard.h"
#include "native_fixture.h"

namespace {

using kv::SinkCallRecord;
using kv::SinkClaim;

constexpr size_t kWords = sizeof(SinkCallRecord) / sizeof(uintptr_t);

class SinkGuardTest : public NativeTest {
 protected:
  void TearDown() override { EXPECT_EQ(standin::OpenThreadHandles(), 0u); }
};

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
  static char otherFiberStack[4096];
  void *own = standin::SwitchFiberStack(otherFiberStack + sizeof otherFiberStack);
  EXPECT_TRUE(AskFromBelow()) << "the suspended sink call's fiber is not this one";
  s.record.words[0] ^= 1u;  // this fiber's frames are no evidence about the other
  EXPECT_TRUE(AskFromBelow());
  standin::SwitchFiberStack(own);
  EXPECT_FALSE(AskFromBelow()) << "back on its own fiber, the overwritten record ends the claim";
}

// A new thread with an ended thread's id, running where the ended thread's
// stack was, below a record of the old thread that is still intact: none of
// its calls is taken for one from the old thread's sink.
TEST_F(SinkGuardTest, ANewThreadWithAnOldIdIsNotTheOldThread) {
  std::thread([] {
    Sending s;
    ASSERT_TRUE(kv::EnterSink(s.record, s.claim));
    ASSERT_TRUE(AskFromBelow());
    standin::RestartThisThread();
    EXPECT_FALSE(AskFromBelow()) << "the old thread's record was taken for this thread's";
    EXPECT_FALSE(AskFromBelow());
  }).join();
}

}  // namespace
