// Writes the companion's settings file where the companion looks for it:
// below the directory of the host executable, that is, of this demo.
#pragma once

#include <stddef.h>

namespace demo {

struct DemoSettings {
  bool modernBackend;  // false: every batch is declined to the demo's own renderer
  bool badges;         // both diagnostic badges
  int heartbeatFrames;
};

// Writes "<exe dir>Data\Custom\Kelvane\ConfigUserAdvanced\KVAdvanced.ini";
// on failure returns false with a message in `error`.
bool WriteDemoSettings(const DemoSettings &settings, char *error, size_t errorSize);

}  // namespace demo
