// The model of the core-profile check: which context was last asked about
// its profile and the answer kept for it, the core line's latch, and the
// queries a check may make.
#pragma once

#include <stdint.h>

#include "export_calls.h"

namespace kvfuzz {

struct ProfileCheck {
  bool core;     // the context counts as a core profile
  bool asked;    // the driver was asked (a context other than the last one)
  bool lineDue;  // the core line is sent now
};

// The check for `context` (non-zero, the one current): the answer is asked
// once per context handle and kept until the handle changes or Shutdown
// forgets it; the line goes out once per initialization and per switch.
// Advances the model.
ProfileCheck ExpectProfileCheck(CompanionModel &model, const DriverMirror &driver,
                                uintptr_t context);

// The profile queries in the call log of a call that made `check`: the
// mask asked only with the version text read 3.2 or later.
void CheckProfileQueries(const ProfileCheck &check, const DriverMirror &driver, const char *call);

// The companion's record of the last context and its answer, and the line's
// latch, against the model.
void CheckProfileRecord(const CompanionModel &model);

}  // namespace kvfuzz
