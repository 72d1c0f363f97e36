// The table of recent contexts and their answers. A context found in it costs
// a few atomic loads; a new one is asked of the driver with nothing held,
// then recorded in a free slot, or in the next one round robin, by one
// caller at a time: the recorder looks again before it writes, so threads
// that meet one new context at once leave it in one slot. The line for a
// context without the fixed-function pipeline is claimed by setting the
// slot's reported bit, so it is sent once per slot, and counted, so that
// evictions cannot make it more than the cap.
#include "base/context_profile.h"

#include "base/runtime.h"
#include "gl/extension_bits.h"
#include "gl/gl_api.h"

namespace kv {

ContextProfileTable g_contextProfiles;

namespace {

using Slot = ContextProfileSlot;

uint32_t EpochBits(uint32_t epoch) { return (epoch << Slot::kEpochShift) & Slot::kEpochMask; }

// A consistent copy of one slot, or false when a writer is at work or the
// slot changed while it was read.
bool ReadSlot(const Slot &slot, HGLRC *context, uint32_t *word, uint32_t *bits) {
  const uint32_t before = slot.word.load();
  if ((before & Slot::kWriting) != 0) return false;
  *context = slot.context.load();
  *bits = slot.extensionBits.load();
  *word = slot.word.load();
  return *word == before;
}

struct Entry {
  Slot *slot;  // null: the answer was asked but could not be recorded
  uint32_t word;
  ContextProfile profile;
};

bool Find(HGLRC current, uint32_t epochBits, Entry *entry) {
  for (Slot &slot : g_contextProfiles.slots) {
    // A slot that changes under the reader is read once more (its reported
    // bit may just have been set); a writer at work makes it a miss.
    for (int attempt = 0; attempt < 2; ++attempt) {
      HGLRC context = nullptr;
      uint32_t word = 0;
      uint32_t bits = 0;
      if (!ReadSlot(slot, &context, &word, &bits)) continue;
      if ((word & Slot::kEpochMask) == epochBits && context == current && context != nullptr) {
        *entry = {&slot, word, {(word & Slot::kLacksFixedFunction) != 0, bits}};
        return true;
      }
      break;
    }
  }
  return false;
}

// Empty: never written, or written in an earlier epoch.
bool IsEmpty(const Slot &slot, uint32_t word, uint32_t epochBits) {
  return (word & Slot::kEpochMask) != epochBits || slot.context.load() == nullptr;
}

// Records the answer in an empty slot, else in the next one round robin.
// Skipped when that slot is being written or changes right now (Forget
// clearing it, a reported bit being set): the caller has its answer, and the
// next call records it. Called only by the holder of the recording flag.
void Record(HGLRC current, const ContextProfile &profile, uint32_t epochBits) {
  Slot *victim = nullptr;
  uint32_t word = 0;
  for (Slot &slot : g_contextProfiles.slots) {
    word = slot.word.load();
    if ((word & Slot::kWriting) == 0 && IsEmpty(slot, word, epochBits)) {
      victim = &slot;
      break;
    }
  }
  if (victim == nullptr) {
    victim = &g_contextProfiles.slots[g_contextProfiles.nextVictim.fetch_add(1) %
                                      kContextProfileSlots];
    word = victim->word.load();
  }
  if ((word & Slot::kWriting) != 0 ||
      !victim->word.compare_exchange_strong(word, word | Slot::kWriting))
    return;
  victim->context.store(current);
  victim->extensionBits.store(profile.extensionBits);
  // The reported bit starts clear, and the generation moves on, so that a
  // reader who began before this write does not take the new fields.
  victim->word.store(((word & ~(Slot::kGenerationStep - 1)) + Slot::kGenerationStep) |
                     epochBits | (profile.lacksFixedFunction ? Slot::kLacksFixedFunction : 0u));
}

ContextProfile AskDriver() {
  ContextProfile profile = {LacksFixedFunction(), 0};
  if (profile.lacksFixedFunction) profile.extensionBits = IndexedExtensionTokenBits();
  return profile;
}

Entry LookUp(HGLRC current) {
  const uint32_t epochBits = EpochBits(g_contextProfiles.epoch.load());
  Entry entry = {};
  if (Find(current, epochBits, &entry)) return entry;
  const ContextProfile asked = AskDriver();
  // Another caller on the same context may have recorded it meanwhile; the
  // flag makes that look and the write one step for every other recorder.
  uint32_t idle = 0;
  if (g_contextProfiles.recording.compare_exchange_strong(idle, 1)) {
    if (!Find(current, epochBits, &entry)) Record(current, asked, epochBits);
    g_contextProfiles.recording.store(0);
  }
  if (!Find(current, epochBits, &entry)) return {nullptr, 0, asked};
  // This call's own answer is what it acts on; the slot serves the line.
  entry.profile = asked;
  return entry;
}

}  // namespace

ContextProfile ContextProfileOf(HGLRC current) { return LookUp(current).profile; }

bool IsCoreLikeContext(HGLRC current) {
  Entry entry = LookUp(current);
  if (!entry.profile.lacksFixedFunction) return false;
  // Only the caller that sets the bit sends the line; a slot rewritten
  // meanwhile fails the swap, and the next call finds or records it anew.
  // Bit and count are taken under the recording flag, so that a Forget
  // comes wholly before or after them; a caller who finds the flag taken
  // leaves the line to a later call.
  uint32_t word = entry.word;
  uint32_t idle = 0;
  bool send = false;
  if (entry.slot != nullptr && (word & Slot::kReported) == 0 &&
      g_contextProfiles.recording.compare_exchange_strong(idle, 1)) {
    const uint32_t sent = g_contextProfiles.linesSent.load();
    send = sent < kCoreLinesPerInitialization &&
           entry.slot->word.compare_exchange_strong(word, word | Slot::kReported);
    if (send) g_contextProfiles.linesSent.store(sent + 1);
    g_contextProfiles.recording.store(0);
  }
  if (send)
    EmitLog(
        "core profile context: modern backend and diagnostic badges unavailable; legacy renderer "
        "retained");
  return true;
}

// The new epoch empties every slot at once; the slots are also cleared one
// by one, so that a slot left alone for as many initializations as the
// epoch's 13 bits count cannot come back to life. A slot that a writer holds
// right now keeps its fields, but not this epoch. All of it under the
// recording flag, so that no answer is recorded between the new epoch and
// the clearing, nor a line counted across the reset; its holders run only
// loads and stores of the table, so the wait is short.
void ForgetContextProfile() {
  uint32_t idle = 0;
  while (!g_contextProfiles.recording.compare_exchange_weak(idle, 1)) idle = 0;
  g_contextProfiles.epoch.fetch_add(1);
  g_contextProfiles.linesSent.store(0);
  for (Slot &slot : g_contextProfiles.slots) {
    uint32_t word = slot.word.load();
    if ((word & Slot::kWriting) != 0 ||
        !slot.word.compare_exchange_strong(word, word | Slot::kWriting))
      continue;
    slot.context.store(nullptr);
    slot.extensionBits.store(0);
    slot.word.store((word & ~(Slot::kGenerationStep - 1)) + Slot::kGenerationStep);
  }
  g_contextProfiles.recording.store(0);
}

}  // namespace kv
