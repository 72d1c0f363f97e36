// The profile model's steps and its checks against the companion's table.
#include "profile_model.h"

#include "call_log.h"
#include "base/context_profile.h"
#include "fuzz_check.h"
#include "standin_control.h"

namespace kvfuzz {

// CheckProfileRecord compares slot i with slot i, so a different size would misplace entries and
// change where the round robin wraps.
static_assert(sizeof(CompanionModel::profileSlots) / sizeof(ProfileSlotModel) ==
                  kv::kContextProfileSlots,
              "the model has as many slots as the companion's table");

// Looks for the context among the valid slots first; a hit leaves check.asked false and
// check.answer zeroed, and takes the result from the slot. A miss works out the driver's answer
// and stores it, so the next lookup for the same context is a hit until the slot is reused or
// forgotten.
ProfileCheck ExpectProfileCheck(CompanionModel &model, const DriverMirror &driver,
                                uintptr_t context, bool report) {
  ProfileCheck check = {};
  ProfileSlotModel *slot = nullptr;
  for (ProfileSlotModel &s : model.profileSlots)
    if (s.valid && s.context == context) {
      slot = &s;
      break;
    }
  if (slot == nullptr) {
    check.asked = true;
    check.answer = ExpectedProfileAnswer(driver);
    for (ProfileSlotModel &s : model.profileSlots)
      if (!s.valid) {
        slot = &s;
        break;
      }
    // The counter advances only when no slot is free, and is stored without the modulo: with eight
    // slots, a counter of 9 replaces slot 1 and becomes 10.
    if (slot == nullptr)
      slot = &model.profileSlots[model.profileNextVictim++ % kv::kContextProfileSlots];
    *slot = {true, context, check.answer.lacksFixedFunction, false, check.answer.extensionBits};
  }
  check.lacks = slot->lacks;
  check.extensionBits = slot->extensionBits;
  if (report && slot->lacks && !slot->reported) {
    // Set even when the cap is already spent, so this entry never becomes due later. A context
    // that was replaced and comes back gets a fresh entry, and can be due a second line.
    slot->reported = true;
    if (model.coreLinesSent < kv::kCoreLinesPerInitialization) {
      ++model.coreLinesSent;
      check.lineDue = true;
    }
  }
  return check;
}

// profileNextVictim keeps its value, and CheckProfileRecord expects the same of the companion:
// after two replacements it stays 2, although the emptied slots are filled first from slot 0.
void ForgetProfiles(CompanionModel &model) {
  for (ProfileSlotModel &s : model.profileSlots) s = ProfileSlotModel{};
  model.coreLinesSent = 0;
}

// A lookup answered from the table must make no query at all, hence the zeroed expectation when
// nothing was asked.
void CheckProfileQueries(const ProfileCheck &check, const char *call) {
  const ProfileAnswer none = {};
  const ProfileAnswer &expected = check.asked ? check.answer : none;
  const struct {
    const char *what;
    size_t calls;
    size_t expected;
  } counts[] = {
      {"context flags", CountCalls("glGetIntegerv(0x821E)"), expected.flagQueries},
      {"profile mask", CountCalls("glGetIntegerv(0x9126)"), expected.maskQueries},
      {"extension count", CountCalls("glGetIntegerv(0x821D)"), expected.listQueries},
      {"extension names", CountCallsStartingWith("glGetStringi("), expected.nameReads},
  };
  for (const auto &c : counts)
    FUZZ_CHECK(c.calls == c.expected, "%s asked for the %s %zu times, %zu expected", call, c.what,
               c.calls, c.expected);
}

void CheckProfileRecord(const CompanionModel &model) {
  const kv::ContextProfileTable &table = kv::g_contextProfiles;
  // The slot word has room for part of the epoch only, so the table's epoch is shifted and masked
  // the same way before comparing. A slot with other epoch bits counts as empty, whatever else it
  // still holds.
  const uint32_t epochBits =
      (table.epoch.load() << kv::ContextProfileSlot::kEpochShift) & kv::ContextProfileSlot::kEpochMask;
  for (uint32_t i = 0; i < kv::kContextProfileSlots; ++i) {
    const kv::ContextProfileSlot &slot = table.slots[i];
    const ProfileSlotModel &expected = model.profileSlots[i];
    const uint32_t word = slot.word.load();
    const bool valid = (word & kv::ContextProfileSlot::kEpochMask) == epochBits &&
                       slot.context.load() != nullptr;
    // Checked before stale slots are skipped, so it covers them as well.
    FUZZ_CHECK((word & kv::ContextProfileSlot::kWriting) == 0, "slot %u left being written", i);
    FUZZ_CHECK(valid == expected.valid, "slot %u in use %d, expected %d", i, valid,
               expected.valid);
    if (!valid) continue;
    const bool lacks = (word & kv::ContextProfileSlot::kLacksFixedFunction) != 0;
    const bool reported = (word & kv::ContextProfileSlot::kReported) != 0;
    FUZZ_CHECK(slot.context.load() == standin::Context(expected.context) &&
                   lacks == expected.lacks && reported == expected.reported &&
                   slot.extensionBits.load() == expected.extensionBits,
               "slot %u holds context %p lacks=%d reported=%d bits=0x%02X, expected %zu %d %d "
               "0x%02X",
               i, static_cast<void *>(slot.context.load()), lacks, reported,
               slot.extensionBits.load(), static_cast<size_t>(expected.context), expected.lacks,
               expected.reported, expected.extensionBits);
  }
  // Raw counters are compared, so a replacement too many shows even if it would wrap to the same
  // slot.
  FUZZ_CHECK(table.linesSent.load() == model.coreLinesSent &&
                 table.nextVictim.load() == model.profileNextVictim,
             "core lines %u next victim %u, expected %u %u", table.linesSent.load(),
             table.nextVictim.load(), model.coreLinesSent, model.profileNextVictim);
}

}  // namespace kvfuzz
