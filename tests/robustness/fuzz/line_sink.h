// The companion's log sinks (a host may hand it another at each Initialize).
// Each line is checked as it arrives, while the companion's buffer still
// holds it: a NUL within the largest line buffer (640 bytes), and within 224
// or 512 bytes for the lines formatted into those.
//
// Sinks 0 and 1 only note their lines. Sink 2 also calls one export back
// from inside every line, as a host's sink may, and checks what the nested
// call did right there: from the sink's own thread, Initialize answers 0,
// Shutdown and OnFrame do nothing, DrawBatch answers 0 and counts one
// fallback, and Handshake and QueryState answer as usual.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "KelvaneOpenGL.h"

namespace kvfuzz {

constexpr int kSinks = 3;
constexpr int kCallingSink = 2;

struct SinkLine {
  int sink;
  std::string text;
};

enum class NestedCall { kHandshake, kInitialize, kShutdown, kOnFrame, kDrawBatch, kQueryState };
constexpr int kNestedCalls = 6;

KelvaneOpenGL_LogFn Sink(int which);
// The export sink 2 calls back from now on.
void SetNestedCall(NestedCall call);
// The fallbacks that sink's nested calls added to the companion's count per
// line: 1 while it offers batches, else 0.
uint32_t NestedFallbacksPerLine(int sink);
// Whether a sink calls that export back.
bool SinkCallsBack(int sink, NestedCall call);

// The lines received since the last TakeLines, in order.
std::vector<SinkLine> TakeLines();
// The fallbacks the nested calls added since the last time asked.
uint32_t TakeNestedFallbacks();

}  // namespace kvfuzz
