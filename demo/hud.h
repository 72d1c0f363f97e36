// The demo's 2D HUD: panels with alpha, gradient bars and text, built as
// overlay batches in pixel space (origin top-left) exactly as a game client
// hands them to the companion.
#pragma once

#include <stdint.h>

#include "KelvaneOpenGL.h"

namespace demo {

constexpr int kHudMaxBatches = 8;
constexpr int kHudMaxVertices = 4096;

struct Hud {
  KelvaneOpenGL_BatchInfo batches[kHudMaxBatches];
  int batchCount;
  BatchVertex vertices[kHudMaxVertices];
  int vertexCount;
};

// Fills `hud` with the batches of frame `frame` for a viewport of the given
// size; fontTexture holds the font atlas, floorTexture the checker pattern.
void BuildHud(Hud *hud, int frame, uint32_t width, uint32_t height, uint32_t fontTexture,
              uint32_t floorTexture);

}  // namespace demo
