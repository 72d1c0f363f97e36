// The two diagnostic badges drawn over the host's frame at the upper-left
// corner of the viewport.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

namespace kv {

// Green three-bar badge, immediate mode; needs a viewport of 48 x 48 or more.
void DrawDiagnosticBadge();

struct ProbeBadgeVertex {
  float x;
  float y;
  uint8_t r, g, b, a;
};
static_assert(sizeof(ProbeBadgeVertex) == 12, "ProbeBadgeVertex is 12 bytes");

extern const ProbeBadgeVertex kProbeBadgeVertices[16];

struct LegacyProbeState {
  GLuint vbo;
  HGLRC context;
  uint8_t labelled;  // the buffer carries its debugger label
};
extern LegacyProbeState g_probe;

// Blue badge from a per-context static buffer object drawn with client
// arrays; needs a viewport of 64 x 64 or more.
void DrawLegacyProbeBadge();
// Deletes the probe buffer when its context is current; forgets it always.
void ReleaseLegacyProbeBuffer();

}  // namespace kv
