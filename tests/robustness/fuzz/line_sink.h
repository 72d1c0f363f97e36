// Two log sinks for the companion (a host may hand it another at each
// Initialize). Each line is checked as it arrives, while the companion's
// buffer still holds it: a NUL within the largest line buffer (640 bytes),
// and within 224 or 512 bytes for the lines formatted into those.
#pragma once

#include <string>
#include <vector>

#include "KelvaneOpenGL.h"

namespace kvfuzz {

struct SinkLine {
  int sink;  // 0 or 1
  std::string text;
};

KelvaneOpenGL_LogFn Sink(int which);

// The lines received since the last TakeLines, in order.
std::vector<SinkLine> TakeLines();

}  // namespace kvfuzz
