// Starts the companion for one measurement: writes the settings file the
// measurement needs and initializes the companion with a sink that drops
// every line, so that no printing is measured.
#pragma once

#include "companion.h"
#include "settings_file.h"

namespace bench {

// With `backdateSeconds`, the settings file looks as if written that long ago.
// `initTick`, when given, receives GetTickCount() taken right before
// Initialize, where the companion starts its settings throttle.
bool StartCompanion(const hostkit::Companion &companion, const hostkit::HostSettings &settings,
                    int backdateSeconds, unsigned long *initTick = nullptr);

}  // namespace bench
