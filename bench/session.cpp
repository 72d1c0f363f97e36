/*
 * Writes the settings file, then initializes the companion; a failed write prints a message and
 * skips the second step.
 */
#include "session.h"

#include <stdio.h>

namespace bench {

namespace {
void KELVANE_CALL IgnoreLine(const char *) {}
}  // namespace

bool StartCompanion(const hostkit::Companion &companion, const hostkit::HostSettings &settings,
                    int backdateSeconds, unsigned long *initTick) {
  char error[256];
  if (!hostkit::WriteHostSettings(settings, "Written by kelvane-bench.", error, sizeof error,
                                  backdateSeconds)) {
    fprintf(stderr, "kelvane-bench: %s\n", error);
    return false;
  }
  // Taken after the file write, so the time spent on disk stays out of it.
  if (initTick != nullptr) *initTick = GetTickCount();
  return hostkit::InitializeCompanion(companion, IgnoreLine);
}

}  // namespace bench
