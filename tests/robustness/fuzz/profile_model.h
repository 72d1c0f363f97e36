// The model of the context-profile table: eight slots of recent context
// handles with their answers and reported bits, filled in the first empty
// slot or round robin, forgotten by Initialize and Shutdown; the core line
// within its cap per initialization; and the queries a lookup may make.
#pragma once

#include <stdint.h>

#include "export_calls.h"

namespace kvfuzz {

struct ProfileCheck {
  bool lacks;              // the context has no fixed-function pipeline
  uint32_t extensionBits;  // the capability bits kept with its answer
  bool asked;              // the driver was asked (the context was not in the table)
  ProfileAnswer answer;    // what asking made, when asked
  bool lineDue;            // the core line is sent now
};

// A lookup for `context` (non-zero, the one current), as the snapshot
// (`report` false) or the badges and batches (`report` true) make it.
// Advances the model.
ProfileCheck ExpectProfileCheck(CompanionModel &model, const DriverMirror &driver,
                                uintptr_t context, bool report);

// Initialize and Shutdown forget every context and the line count.
void ForgetProfiles(CompanionModel &model);

// The profile queries in the call log of a call whose lookups made
// `check` (the one that asked, if any).
void CheckProfileQueries(const ProfileCheck &check, const char *call);

// The companion's table and line count against the model.
void CheckProfileRecord(const CompanionModel &model);

}  // namespace kvfuzz
