// One slot per sink call in progress. Slots rather than thread-local
// storage: the library needs no TLS directory, and overlapping callers on
// other threads are never refused. The count lets the usual call, with no
// sink running, skip everything else.
//
// A slot's claim word is 0 when free, kFilling while its owner writes the
// other fields, and otherwise the claim's token, which no other claim has
// had: so a reader that finds the same token before and after reading the
// fields has them whole, and ending a claim is a compare-and-swap on its
// token, which can never end a later claim of the same slot.
//
// The slot names the thread instance, not just its id, which Windows hands
// to a new thread once the old one is gone: the id with the thread's
// creation time. A slot whose thread instance has ended is reclaimed by any
// thread once every slot is held; the library turns off thread
// notifications, so a thread that ends right after its sink left without
// unwinding is found only by asking.
#include "base/sink_guard.h"

#include <atomic>

#include "image/sink_frame.h"
#include "platform/platform.h"

namespace kv {

namespace {

constexpr int kSinkSlots = 32;
constexpr uintptr_t kFilling = 2;  // tokens are odd

struct SinkSlot {
  std::atomic<uintptr_t> claim;
  std::atomic<uint32_t> thread;
  std::atomic<uint64_t> created;  // the thread's creation time
  std::atomic<uintptr_t> stack;   // the upper end of the stack the sink call runs on
  std::atomic<uintptr_t> record;
};

struct SinkCallers {
  std::atomic<uint32_t> inside;  // slots held
  std::atomic<uintptr_t> claims;
  SinkSlot slot[kSinkSlots];
};

SinkCallers g_sinkCallers;

bool IsToken(uintptr_t word) { return (word & 1u) != 0; }

// Odd, so never 0 or kFilling, and unlike the small numbers and addresses a
// frame usually leaves behind.
uintptr_t NewToken() {
  return ((g_sinkCallers.claims.fetch_add(1) << 1) | 1u) ^ static_cast<uintptr_t>(0x5A1C0DE4u);
}

// Where the calling function's frame is. Under AddressSanitizer, locals may
// live on a heap-allocated fake stack; the frame address never does.
__attribute__((noinline)) uintptr_t StackPosition() {
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

// The upper end of the stack the caller runs on: the thread's, or its
// fiber's, since switching fibers switches the stack bounds in the TIB.
// (GCC takes the segment read of MinGW-w64's NtCurrentTeb for an access
// through a null pointer.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
uintptr_t StackTop() {
  return reinterpret_cast<uintptr_t>(reinterpret_cast<NT_TIB *>(NtCurrentTeb())->StackBase);
}
#pragma GCC diagnostic pop

uint64_t CreationTime(HANDLE thread) {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) return 0;
  return (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// Whether every word of a record on this stack still holds the token. The
// words may lie in frames of the host or of another export by now: not
// instrumented, since such a frame may hold a sanitizer's red zone.
__attribute__((no_sanitize_address)) bool RecordHolds(uintptr_t address, uintptr_t token) {
  const volatile uintptr_t *words = reinterpret_cast<const volatile uintptr_t *>(address);
  for (size_t i = 0; i < kSinkCallRoom / sizeof(uintptr_t); ++i)
    if (words[i] != token) return false;
  return true;
}

struct SlotView {
  uintptr_t token;
  uint32_t thread;
  uint64_t created;
  uintptr_t stack;
  uintptr_t record;
};

// The slot's fields as one claim wrote them, or false when it holds none.
bool Read(const SinkSlot &slot, SlotView *view) {
  view->token = slot.claim.load();
  if (!IsToken(view->token)) return false;
  view->thread = slot.thread.load();
  view->created = slot.created.load();
  view->stack = slot.stack.load();
  view->record = slot.record.load();
  return slot.claim.load() == view->token;
}

void End(SinkSlot &slot, uintptr_t token) {
  uintptr_t expected = token;
  if (slot.claim.compare_exchange_strong(expected, 0u)) g_sinkCallers.inside.fetch_sub(1);
}

// Whether the thread instance that made a claim has ended: no thread has its
// id any more, a newer thread has it, or the thread has run to its end.
bool ClaimantHasEnded(const SlotView &view) {
  HANDLE handle = OpenThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE, view.thread);
  if (handle == nullptr) return true;
  const bool ended = CreationTime(handle) != view.created ||
                     WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
  CloseHandle(handle);
  return ended;
}

// This thread's own claims are judged by CalledFromSink, where the stack
// tells; one of an earlier thread with this id has ended.
void ReclaimSlotsOfEndedThreads(const SlotView &mine) {
  for (SinkSlot &slot : g_sinkCallers.slot) {
    SlotView view;
    if (!Read(slot, &view)) continue;
    const bool ended =
        view.thread == mine.thread ? view.created != mine.created : ClaimantHasEnded(view);
    if (ended) End(slot, view.token);
  }
}

bool Claim(const SlotView &mine, SinkClaim &claim) {
  for (int index = 0; index < kSinkSlots; ++index) {
    SinkSlot &slot = g_sinkCallers.slot[index];
    uintptr_t expected = 0;
    if (!slot.claim.compare_exchange_strong(expected, kFilling)) continue;
    slot.thread.store(mine.thread);
    slot.created.store(mine.created);
    slot.stack.store(mine.stack);
    slot.record.store(mine.record);
    slot.claim.store(mine.token);
    claim = {index, mine.token};
    return true;
  }
  return false;
}

}  // namespace

bool EnterSink(SinkCallRecord &record, SinkClaim &claim) {
  const SlotView mine = {NewToken(), GetCurrentThreadId(), CreationTime(GetCurrentThread()),
                         StackTop(), reinterpret_cast<uintptr_t>(&record.words[0])};
  for (uintptr_t &word : record.words) word = mine.token;
  g_sinkCallers.inside.fetch_add(1);
  bool claimed = Claim(mine, claim);
  if (!claimed) {
    ReclaimSlotsOfEndedThreads(mine);
    claimed = Claim(mine, claim);
  }
  if (!claimed) g_sinkCallers.inside.fetch_sub(1);
  return claimed;
}

void LeaveSink(const SinkClaim &claim) { End(g_sinkCallers.slot[claim.slot], claim.token); }

namespace {

// Not inlined: its frame is where the call stands on the stack.
__attribute__((noinline)) bool CalledFromSinkInProgress() {
  const uint32_t self = GetCurrentThreadId();
  const uintptr_t here = StackPosition();
  const uintptr_t top = StackTop();
  uint64_t created = 0;  // asked once, and only of a slot with this thread's id
  bool fromSink = false;
  for (SinkSlot &slot : g_sinkCallers.slot) {
    SlotView view;
    if (!Read(slot, &view) || view.thread != self) continue;
    if (created == 0) created = CreationTime(GetCurrentThread());
    if (view.created != created) {
      End(slot, view.token);  // an ended thread's, whose id this thread now has
    } else if (view.stack != top) {
      fromSink = true;  // a sink call suspended on another fiber of this thread
    } else if (here < view.record && RecordHolds(view.record, view.token)) {
      fromSink = true;
    } else {
      // The sending frame has returned, or frames were laid over its record
      // since: its sink left without unwinding it.
      End(slot, view.token);
    }
  }
  return fromSink;
}

}  // namespace

// The usual call, with no sink call in progress, costs one load and sets up
// no frame.
bool CalledFromSink() { return g_sinkCallers.inside.load() != 0 && CalledFromSinkInProgress(); }

}  // namespace kv

extern "C" void kelvane_sink_call_ended(kv::SinkClaim *claim) { kv::LeaveSink(*claim); }
