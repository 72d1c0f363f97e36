// A fixture for suites that look at the badges on screen: one frame, with
// the picture read back before and after it and compared with the badges
// expected at a corner (badge_pixels.h).
#pragma once

#include <string>
#include <vector>

#include "badge_pixels.h"
#include "host_test.h"

namespace kvtest {

class BadgeTest : public KelvaneGlTest {
 protected:
  // A clear colour far from every badge colour and from their blends.
  static constexpr uint8_t kClear[3] = {200, 60, 90};

  // One accepted frame over whatever the window shows now; "" when the
  // picture after it is the one before with `layers` blended at `corner`.
  std::string MismatchAfterFrame(Corner corner, const std::vector<const BadgeLook *> &layers) {
    const Image before = ReadBackBuffer(kWidth, kHeight);
    RunFrames(1);
    return DescribeBadgeMismatch(before, ReadBackBuffer(kWidth, kHeight), corner, layers);
  }
};

}  // namespace kvtest
