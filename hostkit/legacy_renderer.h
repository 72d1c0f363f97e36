// The host's own overlay renderer: draws a batch with OpenGL 1.1 immediate
// mode in pixel space, top-left origin, alpha blended, the texture modulated
// by the vertex colour. Every batch the companion declines is drawn here, so
// the picture is the same either way.
#pragma once

#include "KelvaneOpenGL.h"

namespace hostkit {

void LegacyDrawBatch(const KelvaneOpenGL_BatchInfo &batch);

}  // namespace hostkit
