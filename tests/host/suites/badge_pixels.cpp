/*
 * Predicts, pixel by pixel, what a frame should look like after badges are drawn over it, and
 * reports where the real frame departs from that. Each pixel's offset from the given corner is
 * classed as bar, background or outside, which decides how each layer changes the expected colour.
 * Image rows count from the top, so a GL viewport must first be converted to such a corner.
 */
#include "badge_pixels.h"

#include <windows.h>
#include <GL/gl.h>

#include <cmath>

namespace kvtest {

const BadgeLook kDiagnosticLook = {{12, 20, 14}, 210, {91, 255, 124}};
const BadgeLook kProbeLook = {{10, 20, 35}, 210, {74, 182, 255}};

namespace {

// Half-open pixel rectangles, from the viewport's upper-left corner, y down.
struct Box {
  int x0, y0, x1, y1;
  bool Holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};
constexpr Box kBackground = {14, 14, 48, 48};
constexpr Box kBars[3] = {{19, 20, 43, 24}, {19, 29, 39, 33}, {19, 38, 34, 42}};

enum class Area { Outside, Background, Bar };

Area AreaAt(int x, int y) {
  // The bars lie inside the background square, so testing the background first would hide them.
  for (const Box &bar : kBars) {
    if (bar.Holds(x, y)) return Area::Bar;
  }
  return kBackground.Holds(x, y) ? Area::Background : Area::Outside;
}

const char *AreaName(Area area) {
  switch (area) {
    case Area::Outside: return "outside";
    case Area::Background: return "background";
    case Area::Bar: return "bar";
  }
  return "?";
}

// GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA on an 8-bit channel.
double Blend(double src, double dst, double alpha) { return src * alpha + dst * (1.0 - alpha); }

std::string Rgb(const double c[3]) {
  return "(" + std::to_string(std::lround(c[0])) + "," + std::to_string(std::lround(c[1])) + "," +
         std::to_string(std::lround(c[2])) + ")";
}

}  // namespace

Corner ViewportCorner(int viewportX, int viewportY, int viewportHeight, int imageHeight) {
  // GL measures y from the bottom: a viewport at y 10, 100 high, in a 200-row image has its top at
  // row 90.
  return {viewportX, imageHeight - (viewportY + viewportHeight)};
}

std::string DescribeBadgeMismatch(const Image &before, const Image &after, Corner corner,
                                  const std::vector<const BadgeLook *> &layers, int tolerance) {
  // The loops below index both pictures with the size of `after`.
  if (before.width != after.width || before.height != after.height) return "pictures differ in size";
  std::string report;
  int mismatches = 0;
  for (int y = 0; y < after.height; ++y) {
    for (int x = 0; x < after.width; ++x) {
      const Area area = AreaAt(x - corner.left, y - corner.top);
      double expected[3];
      for (int c = 0; c < 3; ++c) expected[c] = before.At(x, y)[c];
      if (area != Area::Outside) {
        for (const BadgeLook *look : layers) {
          for (int c = 0; c < 3; ++c) {
            // A bar replaces what lies below, while the background blends over the previous
            // layer's unrounded result: 12 at alpha 210 over 255 gives about 54.9.
            expected[c] = area == Area::Bar ? look->bar[c]
                                            : Blend(look->background[c], expected[c], look->backgroundAlpha / 255.0);
          }
        }
      }
      const uint8_t *got = after.At(x, y);
      bool same = true;
      for (int c = 0; c < 3; ++c) same = same && std::fabs(got[c] - expected[c]) <= tolerance;
      if (same) continue;
      // Counting goes on past the four described pixels, so the total is complete.
      if (++mismatches <= 4) {
        const double actual[3] = {double(got[0]), double(got[1]), double(got[2])};
        report += "  pixel (" + std::to_string(x) + "," + std::to_string(y) + ") [" + AreaName(area) +
                  " at badge (" + std::to_string(x - corner.left) + "," + std::to_string(y - corner.top) +
                  ")]: got " + Rgb(actual) + ", expected " + Rgb(expected) + "\n";
      }
    }
  }
  if (mismatches == 0) return "";
  return std::to_string(mismatches) + " pixel(s) differ from the expected picture, first ones:\n" + report;
}

void ClearColourBuffer(const uint8_t rgb[3]) {
  // Saves the clear colour, colour mask and scissor state; glClear obeys both mask and scissor, so
  // each is opened first.
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glPopAttrib();
}

}  // namespace kvtest
