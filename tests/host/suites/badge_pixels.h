// What the two badges look like on screen, for tests that read the frame
// back: the shared geometry (a 34-pixel square 14 pixels in from the
// viewport's upper-left corner, three bars inside it), each badge's colours,
// and a whole-picture check that a frame is exactly "the picture before, with
// these badges blended over it at this corner".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "readback.h"

namespace kvtest {

struct BadgeLook {
  uint8_t background[3];
  uint8_t backgroundAlpha;
  uint8_t bar[3];  // drawn opaque
};

extern const BadgeLook kDiagnosticLook;  // dark square, green bars
extern const BadgeLook kProbeLook;       // dark blue square, light blue bars

// Where the viewport's upper-left corner lands in a picture of `imageHeight`
// rows read back from the window (rows counted from the top; GL counts the
// viewport's y from the bottom).
struct Corner {
  int left;
  int top;
};
Corner ViewportCorner(int viewportX, int viewportY, int viewportHeight, int imageHeight);

// Compares every pixel of `after` with `before` and the badges `layers`,
// blended over it in order at `corner` (badge pixels outside the picture are
// skipped; everything else must be unchanged). Answers "" when the picture
// matches within `tolerance` per colour channel, else a short description of
// the first mismatches and how many there are.
std::string DescribeBadgeMismatch(const Image &before, const Image &after, Corner corner,
                                  const std::vector<const BadgeLook *> &layers, int tolerance = 3);

// Fills the whole colour buffer of the current context with `rgb`, whatever
// the host's scissor; the scissor setting is left as it was.
void ClearColourBuffer(const uint8_t rgb[3]);

}  // namespace kvtest
