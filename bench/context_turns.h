// Cost of a frame for a host with two windows, each with its own context
// made current in turn, against the same host with one context.
#pragma once

#include <stdio.h>

#include "companion.h"
#include "gl_window.h"

namespace bench {

// Frames of wglMakeCurrent, one OnFrame (both badges on) and one batch of
// six vertices, with one context or two taking turns, alternated round by
// round; prints one table row per case and their ratio.
bool RunContextTurnsBench(const hostkit::Companion &companion, const hostkit::GlWindow &window,
                          int rounds, FILE *csv);

}  // namespace bench
