// The two diagnostic badges drawn over the host's frame at the upper-left
// corner of the viewport.
#pragma once

#include <stdint.h>

#include "gl/context_records.h"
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

// Blue badge from a per-context static buffer object drawn with client
// arrays; needs a viewport of 64 x 64 or more.
void DrawLegacyProbeBadge();
// Deletes the probe buffer of a claimed record whose context is current.
void ReleaseLegacyProbeBuffer(ContextRecord &record);

}  // namespace kv
