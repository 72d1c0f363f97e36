// Whether the context current on the calling thread has the fixed-function
// pipeline. Where it has none (a core profile, a forward-compatible context,
// a 3.1 context without GL_ARB_compatibility) the attribute stack, the
// matrix stack, immediate mode and the fixed-function queries are errors
// that change nothing, so such a context is left alone: batches are declined,
// badges skipped, and the snapshot reads only what the context knows.
//
// The answers live in a small fixed table of recent context handles, so that
// a host that alternates contexts asks each one once per initialization and
// sends the line once per initialization and context.
#pragma once

#include <stdint.h>

#include <atomic>

#include "platform/platform.h"

namespace kv {

// One context handle and what was learnt of it. `word` guards the other two
// fields like a sequence lock: a writer sets kWriting, stores them and
// clears it with a new generation, and a reader takes them only when `word`
// reads the same before and after, with kWriting clear. So a reader never
// pairs one context's handle with another's answer, and nobody waits: a
// reader that meets a writer asks the driver itself.
struct ContextProfileSlot {
  static constexpr uint32_t kWriting = 0x1u;
  static constexpr uint32_t kLacksFixedFunction = 0x2u;
  static constexpr uint32_t kReported = 0x4u;  // the line was sent for this handle
  static constexpr uint32_t kEpochShift = 3;   // 13 bits: the initialization it belongs to
  static constexpr uint32_t kEpochMask = 0x1FFFu << kEpochShift;
  static constexpr uint32_t kGenerationStep = 0x10000u;  // upper 16 bits: bumped per write

  std::atomic<uint32_t> word;
  std::atomic<HGLRC> context;
  std::atomic<uint32_t> extensionBits;  // capability bits read name by name, where lacking
};

// Eight recent contexts. A host that switches among more evicts one slot per
// new context, round robin: the evicted context is asked again when it comes
// back, and, where it lacks the fixed-function pipeline, its line would be
// due again. So that such a host cannot flood its log, the lines of one
// initialization are also capped at kContextProfileSlots: one per context
// for a host with up to eight contexts, never more than eight in all.
constexpr uint32_t kContextProfileSlots = 8;
constexpr uint32_t kCoreLinesPerInitialization = kContextProfileSlots;

struct ContextProfileTable {
  // Bumped by Initialize and Shutdown: a slot of another epoch is empty.
  std::atomic<uint32_t> epoch;
  std::atomic<uint32_t> nextVictim;
  std::atomic<uint32_t> linesSent;  // core lines since the last Forget
  // 1 while a caller looks for a new handle's slot and writes it, claims a
  // slot's line and counts it, or forgets the table. Only one caller at a
  // time does, so that callers who meet one new handle at once record it in
  // one slot, and no Forget falls between a new epoch and its clearing or
  // between a line's claim and its count; a recorder or a line's sender who
  // finds it taken does not wait, and leaves that to a later call (Forget
  // waits). Only loads and stores of the table run while it is held (no
  // driver or host call), so it is always let go.
  std::atomic<uint32_t> recording;
  ContextProfileSlot slots[kContextProfileSlots];
};

extern ContextProfileTable g_contextProfiles;

struct ContextProfile {
  bool lacksFixedFunction;
  // Where the context lacks the fixed-function pipeline, the capability bits
  // of its extension names (read one by one, once); 0 otherwise.
  uint32_t extensionBits;
};

// The profile of `current` (non-null, the context current on this thread):
// from the table, or asked of the driver and recorded. Sends no line.
ContextProfile ContextProfileOf(HGLRC current);

// True when `current` (non-null) lacks the fixed-function pipeline; the
// first such answer per initialization and context handle sends the line
// (within the cap above).
bool IsCoreLikeContext(HGLRC current);

// Forgets every context: at Initialize, so that each context is asked and
// reported anew, and at Shutdown, since a new context may get an old handle.
void ForgetContextProfile();

}  // namespace kv
