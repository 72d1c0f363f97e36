// One slot per sink call in progress. Slots rather than a record per thread:
// a fiber's claim must be found from whatever thread the fiber runs on, and
// overlapping callers on other threads are never refused. The count lets the
// usual call, with no sink running, skip everything else.
//
// A slot's claim word is 0 when free, kFilling while its owner writes the
// other fields, and otherwise the claim's token, which no other claim has
// had: so a reader that finds the same token before and after reading the
// fields has them whole, and ending a claim is a compare-and-swap on its
// token, which can never end a later claim of the same slot.
//
// Marks come from one counter and are odd, so never 0 (no mark yet); the
// fiber-local and thread-local indexes are taken at the first sink call and
// given back when the library is unloaded.
#include "base/sink_guard.h"

#include <atomic>

#include "image/sink_frame.h"
#include "platform/platform.h"

namespace kv {

namespace {

constexpr int kSinkSlots = 32;
constexpr uintptr_t kFilling = 2;  // tokens are odd
constexpr DWORD kNoIndex = 0xFFFFFFFFu;  // FLS_OUT_OF_INDEXES, TLS_OUT_OF_INDEXES

struct SinkSlot {
  std::atomic<uintptr_t> claim;
  std::atomic<uintptr_t> fiber;   // the claiming fiber's mark
  std::atomic<uintptr_t> thread;  // the mark of the thread it last ran the companion on
  std::atomic<uintptr_t> record;
};

struct SinkCallers {
  std::atomic<uint32_t> inside;  // slots held
  std::atomic<uintptr_t> claims;
  std::atomic<uintptr_t> marks;
  // FlsAlloc's and TlsAlloc's indexes plus one; 0 while none is held.
  std::atomic<uint32_t> fiberIndex;
  std::atomic<uint32_t> threadIndex;
  SinkSlot slot[kSinkSlots];
};

SinkCallers g_sinkCallers;

bool IsToken(uintptr_t word) { return (word & 1u) != 0; }

// Odd, so never 0 or kFilling, and unlike the small numbers and addresses a
// frame usually leaves behind.
uintptr_t NewToken() {
  return ((g_sinkCallers.claims.fetch_add(1) << 1) | 1u) ^ static_cast<uintptr_t>(0x5A1C0DE4u);
}

uintptr_t NewMark() { return (g_sinkCallers.marks.fetch_add(1) << 1) | 1u; }

// Where the calling function's frame is. Under AddressSanitizer, locals may
// live on a heap-allocated fake stack; the frame address never does.
__attribute__((noinline)) uintptr_t StackPosition() {
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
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
  uintptr_t fiber;
  uintptr_t thread;
  uintptr_t record;
};

// The slot's fields as one claim wrote them, or false when it holds none.
bool Read(const SinkSlot &slot, SlotView *view) {
  view->token = slot.claim.load();
  if (!IsToken(view->token)) return false;
  view->fiber = slot.fiber.load();
  view->thread = slot.thread.load();
  view->record = slot.record.load();
  return slot.claim.load() == view->token;
}

void End(SinkSlot &slot, uintptr_t token) {
  uintptr_t expected = token;
  if (slot.claim.compare_exchange_strong(expected, 0u)) g_sinkCallers.inside.fetch_sub(1);
}

// Windows calls it with a fiber's mark when the fiber is deleted or its
// thread ends: the fiber's sink calls can never be resumed.
void WINAPI FiberEnded(void *mark) {
  for (SinkSlot &slot : g_sinkCallers.slot) {
    SlotView view;
    if (Read(slot, &view) && view.fiber == reinterpret_cast<uintptr_t>(mark)) End(slot, view.token);
  }
}

// Fiber-local and thread-local storage, used alike: an index taken at the
// first need, and a mark per fiber or per thread kept at it.
enum class Local { kFiber, kThread };

template <Local kind>
std::atomic<uint32_t> &HeldIndex() {
  return kind == Local::kFiber ? g_sinkCallers.fiberIndex : g_sinkCallers.threadIndex;
}

// The index; two callers that meet here keep one.
template <Local kind>
DWORD Index() {
  uint32_t held = HeldIndex<kind>().load();
  if (held != 0) return held - 1;
  const DWORD index = kind == Local::kFiber ? FlsAlloc(FiberEnded) : TlsAlloc();
  if (index == kNoIndex) return kNoIndex;
  if (HeldIndex<kind>().compare_exchange_strong(held, index + 1)) return index;
  kind == Local::kFiber ? FlsFree(index) : TlsFree(index);
  return held - 1;
}

// The calling fiber's or thread's mark, or 0 for one that has none (it never
// sent a line).
template <Local kind>
uintptr_t Mark() {
  const uint32_t held = HeldIndex<kind>().load();
  if (held == 0) return 0;
  return reinterpret_cast<uintptr_t>(kind == Local::kFiber ? FlsGetValue(held - 1)
                                                           : TlsGetValue(held - 1));
}

// The same, handing out a mark where there is none; 0 when none can be kept.
template <Local kind>
uintptr_t GiveMark() {
  const uintptr_t mark = Mark<kind>();
  if (mark != 0) return mark;
  const DWORD index = Index<kind>();
  if (index == kNoIndex) return 0;
  const uintptr_t fresh = NewMark();
  void *value = reinterpret_cast<void *>(fresh);
  return (kind == Local::kFiber ? FlsSetValue(index, value) : TlsSetValue(index, value)) ? fresh
                                                                                          : 0;
}

template <Local kind>
void ReleaseIndex() {
  const uint32_t held = HeldIndex<kind>().exchange(0);
  if (held != 0) kind == Local::kFiber ? FlsFree(held - 1) : TlsFree(held - 1);
}

bool Claim(const SlotView &mine, SinkClaim &claim) {
  for (int index = 0; index < kSinkSlots; ++index) {
    SinkSlot &slot = g_sinkCallers.slot[index];
    uintptr_t expected = 0;
    if (!slot.claim.compare_exchange_strong(expected, kFilling)) continue;
    slot.fiber.store(mine.fiber);
    slot.thread.store(mine.thread);
    slot.record.store(mine.record);
    slot.claim.store(mine.token);
    claim = {index, mine.token};
    return true;
  }
  return false;
}

}  // namespace

bool EnterSink(SinkCallRecord &record, SinkClaim &claim) {
  // Without a fiber mark no callback could end the claim with its fiber.
  const SlotView mine = {NewToken(), GiveMark<Local::kFiber>(), GiveMark<Local::kThread>(),
                         reinterpret_cast<uintptr_t>(&record.words[0])};
  if (mine.fiber == 0) return false;
  for (uintptr_t &word : record.words) word = mine.token;
  g_sinkCallers.inside.fetch_add(1);
  const bool claimed = Claim(mine, claim);
  if (!claimed) g_sinkCallers.inside.fetch_sub(1);
  return claimed;
}

void LeaveSink(const SinkClaim &claim) { End(g_sinkCallers.slot[claim.slot], claim.token); }

void ReleaseSinkGuard() {
  ReleaseIndex<Local::kFiber>();
  ReleaseIndex<Local::kThread>();
}

namespace {

// Not inlined: its frame is where the call stands on the stack.
__attribute__((noinline)) bool CalledFromSinkInProgress() {
  const uintptr_t here = StackPosition();
  const uintptr_t fiber = Mark<Local::kFiber>();
  uintptr_t thread = Mark<Local::kThread>();
  bool fromSink = false;
  for (SinkSlot &slot : g_sinkCallers.slot) {
    SlotView view;
    if (!Read(slot, &view)) continue;
    if (fiber != 0 && view.fiber == fiber) {
      if (here < view.record && RecordHolds(view.record, view.token)) {
        fromSink = true;
        // The fiber runs on this thread now: while its sink call is
        // suspended, this thread's other fibers are the ones to refuse.
        if (thread == 0) thread = GiveMark<Local::kThread>();
        slot.thread.store(thread);
      } else {
        // The sending frame has returned, or frames were laid over its
        // record since: its sink left without unwinding it.
        End(slot, view.token);
      }
    } else if (thread != 0 && view.thread == thread) {
      fromSink = true;  // a sink call suspended on another fiber of this thread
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
