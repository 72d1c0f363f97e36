// One slot per sink call in progress: the thread's id (never 0 on Windows),
// the address of the sending frame's record and the token written there.
// Slots rather than thread-local storage: the library needs no TLS directory,
// and overlapping callers on other threads are never refused. The count lets
// the usual call, with no sink running, skip the thread id.
//
// A slot whose sink left without returning is released by its own thread at
// its next check (the record is no longer above the call, or its words were
// overwritten since), or, once every slot is held, by any thread when the
// slot's thread has ended: the library turns off thread notifications, so a
// thread that ends right after its sink left is found only by asking.
#include "base/sink_guard.h"

#include <atomic>

#include "platform/platform.h"

namespace kv {

namespace {

constexpr int kSinkSlots = 32;

struct SinkSlot {
  std::atomic<uint32_t> thread;  // 0: free
  std::atomic<uintptr_t> record;
  std::atomic<uintptr_t> token;
};

struct SinkCallers {
  std::atomic<uint32_t> inside;  // slots held
  std::atomic<uintptr_t> claims;
  SinkSlot slot[kSinkSlots];
};

SinkCallers g_sinkCallers;

// Where the calling function's frame is. Under AddressSanitizer, locals may
// live on a heap-allocated fake stack; the frame address never does.
__attribute__((noinline)) uintptr_t StackPosition() {
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

// The upper end of the calling thread's stack: every live frame of it lies
// between the current position and here. (GCC takes the segment read of
// MinGW-w64's NtCurrentTeb for an access through a null pointer.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
uintptr_t StackTop() {
  return reinterpret_cast<uintptr_t>(reinterpret_cast<NT_TIB *>(NtCurrentTeb())->StackBase);
}
#pragma GCC diagnostic pop

// Whether every word of a record on this thread's own live stack still holds
// the token. The words may lie in frames of the host or of another export by
// now: not instrumented, since such a frame may hold a sanitizer's red zone.
__attribute__((no_sanitize_address)) bool RecordHolds(uintptr_t address, uintptr_t token) {
  const volatile uintptr_t *words = reinterpret_cast<const volatile uintptr_t *>(address);
  for (size_t i = 0; i < kSinkCallRoom / sizeof(uintptr_t); ++i)
    if (words[i] != token) return false;
  return true;
}

// For a slot of the calling thread: its record is above this call on the
// thread's own stack (so the sending frame has not returned past here) and
// still holds the token (so no other frame was laid over it since).
bool SendingFrameIsLive(const SinkSlot &slot, uintptr_t here, uintptr_t top) {
  const uintptr_t record = slot.record.load();
  return here < record && record <= top - kSinkCallRoom && RecordHolds(record, slot.token.load());
}

void Release(SinkSlot &slot, uint32_t thread) {
  if (slot.thread.compare_exchange_strong(thread, 0u)) g_sinkCallers.inside.fetch_sub(1);
}

bool ThreadHasEnded(uint32_t thread) {
  HANDLE handle = OpenThread(SYNCHRONIZE, FALSE, thread);
  if (handle == nullptr) return true;  // no such thread any more
  const bool ended = WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
  CloseHandle(handle);
  return ended;
}

// Slots of other threads that have ended. A thread id in use again belongs
// to a running thread, which releases the old slot itself at its next check.
void ReleaseSlotsOfEndedThreads(uint32_t self) {
  for (SinkSlot &slot : g_sinkCallers.slot) {
    const uint32_t thread = slot.thread.load();
    if (thread != 0 && thread != self && ThreadHasEnded(thread)) Release(slot, thread);
  }
}

int Claim(uint32_t self, SinkCallRecord &record, uintptr_t token) {
  for (int index = 0; index < kSinkSlots; ++index) {
    SinkSlot &slot = g_sinkCallers.slot[index];
    uint32_t expected = 0;
    if (slot.thread.compare_exchange_strong(expected, self)) {
      slot.record.store(reinterpret_cast<uintptr_t>(&record.words[0]));
      slot.token.store(token);
      return index;
    }
  }
  return -1;
}

}  // namespace

int EnterSink(SinkCallRecord &record) {
  const uint32_t self = GetCurrentThreadId();
  // Unlike any earlier claim, and unlike the small numbers and addresses a
  // frame usually leaves behind.
  const uintptr_t token =
      (g_sinkCallers.claims.fetch_add(1) + 1) ^ static_cast<uintptr_t>(0x5A1C0DE5u);
  for (uintptr_t &word : record.words) word = token;
  g_sinkCallers.inside.fetch_add(1);
  int slot = Claim(self, record, token);
  if (slot < 0) {
    ReleaseSlotsOfEndedThreads(self);
    slot = Claim(self, record, token);
  }
  if (slot < 0) g_sinkCallers.inside.fetch_sub(1);
  return slot;
}

void LeaveSink(int slot) {
  g_sinkCallers.slot[slot].thread.store(0);
  g_sinkCallers.inside.fetch_sub(1);
}

__attribute__((noinline)) bool CalledFromSink() {
  if (g_sinkCallers.inside.load() == 0) return false;
  const uint32_t self = GetCurrentThreadId();
  const uintptr_t here = StackPosition();
  const uintptr_t top = StackTop();
  bool fromSink = false;
  for (SinkSlot &slot : g_sinkCallers.slot) {
    if (slot.thread.load() != self) continue;
    if (SendingFrameIsLive(slot, here, top))
      fromSink = true;
    else
      Release(slot, self);
  }
  return fromSink;
}

}  // namespace kv
