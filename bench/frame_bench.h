// Cost of KelvaneOpenGL_OnFrame per call, with and without the badges, and
// the cost of the frames on which the companion re-reads its settings file.
#pragma once

#include <stdio.h>

#include "companion.h"

namespace bench {

struct FrameConfig {
  const char *name;
  bool diagnosticBadge;
  bool probeBadge;
  // The settings file was written just before the run, so every re-read in
  // its first seconds reads all keys; otherwise it was written long before.
  bool freshlyWritten;
};

// Measures one configuration for about `seconds` and prints one table row.
bool RunFrameBench(const hostkit::Companion &companion, const FrameConfig &config,
                   double seconds, FILE *csv);

}  // namespace bench
