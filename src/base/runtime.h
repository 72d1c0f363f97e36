// The companion's process-wide runtime: the initialized flag, the counters,
// the once-per-initialization log latches, the host's log sink and the
// snapshot handed out by KelvaneOpenGL_QueryState.
//
// The flag, counters and latches are shared by the exports and change only
// through sequentially consistent atomics; everything else is plain data used
// on the host's render thread.
#pragma once

#include <atomic>
#include <stdint.h>

#include "KelvaneOpenGL.h"

namespace kv {

// A word raised from 0 to 1 once per initialization, so that the line it
// guards is sent by one caller only. Raised before the sink is looked at: a
// line that finds no sink is lost.
struct LogOnceLatch {
  std::atomic<uint32_t> word;

  // True only for the one caller whose compare-and-swap raised it.
  bool TryRaise() {
    uint32_t expected = 0;
    return word.compare_exchange_strong(expected, 1u);
  }
  void Reset() { word.exchange(0u); }
};

struct CompanionRuntime {
  std::atomic<int32_t> initialized;
  KelvaneOpenGL_LogFn hostLogFn;
  std::atomic<int32_t> frames;
  std::atomic<int32_t> lastHeartbeatFrame;
  std::atomic<int32_t> modernDraws;
  std::atomic<int32_t> vertices;
  std::atomic<int32_t> fallbacks;

  LogOnceLatch contextObserved;
  LogOnceLatch capabilityLogged;
  LogOnceLatch overlayEnabled;
  LogOnceLatch probeEnabled;
  LogOnceLatch probeSkipped;

  bool gpuDedicated;
  KelvaneOpenGL_State snapshot;
};

extern CompanionRuntime g_runtime;

// Hands one line to the host's sink, if one is set. While the sink runs,
// exports it calls are refused, on whatever thread its fiber runs
// (CalledFromSink).
void EmitLog(const char *line);

// Counters wrap like the 32-bit words they are: add in unsigned arithmetic.
inline void AddWrapping(std::atomic<int32_t> &counter, uint32_t amount) {
  counter.fetch_add(static_cast<int32_t>(amount));
}

}  // namespace kv
