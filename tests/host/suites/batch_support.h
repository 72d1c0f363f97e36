// What the batch suites share: batches built from pixel cells, a small
// texture, drawing one batch both through the library and through the host's
// own legacy renderer (hostkit's immediate-mode LegacyDrawBatch, the
// reference picture) and comparing the two, and the object names the library
// has made in the current context.
#pragma once

#include <windows.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host_test.h"
#include "testbed.h"

namespace kvtest {

// Channel difference allowed between the library's and the reference picture:
// both rasterise the same snapped triangles; only colour rounding may differ.
constexpr int kPixelTolerance = 2;

// Append one triangle (texture coordinates 0), or the two triangles of the
// quad (x0, y0)..(x1, y1) with texture coordinates 0..1 over it and one colour
// per corner: upper-left, upper-right, lower-right, lower-left.
void AppendTriangle(std::vector<BatchVertex> *out, const float (&xy)[3][2], Rgba colour);
void AppendQuad(std::vector<BatchVertex> *out, float x0, float y0, float x1, float y1, Rgba ul, Rgba ur,
                Rgba lr, Rgba ll);
void AppendQuad(std::vector<BatchVertex> *out, float x0, float y0, float x1, float y1, Rgba colour);

// `vertexCount` (a multiple of 3) vertices of one-pixel cells laid out row by
// row, `columns` cells per row from the top-left corner; each cell is two
// triangles in its own opaque colour (CellColour). An odd triangle count ends
// with the lower-left half of one more cell.
std::vector<BatchVertex> MakeCellGrid(uint32_t vertexCount, uint32_t columns);
Rgba CellColour(uint32_t cell);

// A width x height RGBA8 GL_NEAREST texture of the current context with the
// given texels (rows from t = 0); the caller deletes it.
GLuint MakeNearestTexture(int width, int height, const std::vector<Rgba> &texels);

struct Background {
  float r, g, b, a;
};

// Sets the viewport to the batch's size at (0, 0), clears to `background`,
// draws `batch` with the library (expecting 1) and reads the viewport back;
// clears again, draws it with the legacy renderer and reads it back; then
// expects both pictures to match within kPixelTolerance. On a mismatch both
// pictures are saved as PNG files named after the test and `label`. Answers
// the library's picture for further checks.
Image ExpectDrawnLikeReference(const KelvaneExports &kv, const KelvaneOpenGL_BatchInfo &batch,
                               const Background &background, const std::string &label);

// Object names alive in the current context among the low names that a
// driver hands out first.
struct LiveNames {
  std::vector<GLuint> programsAndShaders;
  std::vector<GLuint> buffers;
  std::vector<GLuint> vertexArrays;
};
LiveNames FindLiveNames();

// Names alive in `after` but not in `before`.
LiveNames NewNames(const LiveNames &before, const LiveNames &after);

// Loops glGetError until it answers GL_NO_ERROR; answers the first error taken.
GLenum DrainGlErrors();

}  // namespace kvtest
