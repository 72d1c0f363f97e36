// One slot per thread inside the sink at once, holding its thread id (never 0
// on Windows). Slots rather than thread-local storage: the library needs no
// TLS directory, and overlapping callers on other threads are never refused.
// The count lets the usual call, with no sink running, skip the thread id.
#include "companion/sink_guard.h"

#include <atomic>

#include "platform/platform.h"

namespace kv {

namespace {

constexpr int kSinkSlots = 32;

struct SinkCallers {
  std::atomic<uint32_t> inside;  // threads inside the sink
  std::atomic<uint32_t> thread[kSinkSlots];
};

SinkCallers g_sinkCallers;

}  // namespace

int EnterSink() {
  const uint32_t self = GetCurrentThreadId();
  g_sinkCallers.inside.fetch_add(1);
  for (int slot = 0; slot < kSinkSlots; ++slot) {
    uint32_t expected = 0;
    if (g_sinkCallers.thread[slot].compare_exchange_strong(expected, self)) return slot;
  }
  g_sinkCallers.inside.fetch_sub(1);
  return -1;
}

void LeaveSink(int slot) {
  g_sinkCallers.thread[slot].store(0);
  g_sinkCallers.inside.fetch_sub(1);
}

bool CalledFromSink() {
  if (g_sinkCallers.inside.load() == 0) return false;
  const uint32_t self = GetCurrentThreadId();
  for (int slot = 0; slot < kSinkSlots; ++slot)
    if (g_sinkCallers.thread[slot].load() == self) return true;
  return false;
}

}  // namespace kv
