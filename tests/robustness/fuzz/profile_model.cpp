// The profile model's steps and its checks against the companion's record.
#include "profile_model.h"

#include "call_log.h"
#include "companion/context_profile.h"
#include "companion/runtime.h"
#include "fuzz_check.h"
#include "standin_control.h"

namespace kvfuzz {

ProfileCheck ExpectProfileCheck(CompanionModel &model, const DriverMirror &driver,
                                uintptr_t context) {
  ProfileCheck check = {false, false, false};
  if (model.profileContext != context) {
    check.asked = true;
    model.profileContext = context;
    model.profileCore = CoreProfileAnswer(driver);
    model.coreLogged = false;
  }
  check.core = model.profileCore;
  if (check.core && !model.coreLogged) {
    model.coreLogged = true;
    check.lineDue = true;
  }
  return check;
}

void CheckProfileQueries(const ProfileCheck &check, const DriverMirror &driver, const char *call) {
  const size_t expected = check.asked && AsksProfileMask(driver) ? 1 : 0;
  FUZZ_CHECK(CountCalls("glGetIntegerv(0x9126)") == expected,
             "%s asked for the profile mask %zu times, %zu expected", call,
             CountCalls("glGetIntegerv(0x9126)"), expected);
}

void CheckProfileRecord(const CompanionModel &model) {
  const kv::ContextProfileState &record = kv::g_contextProfile;
  FUZZ_CHECK(record.context.load() == standin::Context(model.profileContext) &&
                 (record.core.load() != 0) == model.profileCore,
             "profile kept for context %p core=%u, expected %zu core=%d",
             static_cast<void *>(record.context.load()), record.core.load(),
             static_cast<size_t>(model.profileContext), model.profileCore);
  FUZZ_CHECK((kv::g_runtime.coreProfileReported.word.load() != 0) == model.coreLogged,
             "core line latch %u, expected %d", kv::g_runtime.coreProfileReported.word.load(),
             model.coreLogged);
}

}  // namespace kvfuzz
