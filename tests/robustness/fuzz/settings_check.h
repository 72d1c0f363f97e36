// Checks of one settings refresh: whether the file was read when it had to
// be, the path and keys asked for, and the values stored (the clamped
// answers, the fallback, or the previous values when nothing was read).
#pragma once

#include "driver_mirror.h"
#include "settings/settings.h"

namespace kvfuzz {

// For a refresh that was due (forced, or the throttle allowed it). `before`
// holds the settings as they were before the call.
void CheckSettingsRefresh(const kv::CompanionSettings &before, DriverMirror &driver, bool force);

}  // namespace kvfuzz
