// The once-per-initialization lines the frame observer sends about the two
// badges.
#pragma once

namespace kvtest {

constexpr char kOverlayEnabledLine[] = "diagnostic overlay enabled: green three-bar badge is drawn at upper-left";
constexpr char kProbeEnabledLine[] = "legacy VBO probe enabled: compatibility-profile badge only";
constexpr char kProbeSkippedLine[] = "legacy VBO probe skipped: active GPU is integrated-or-software";

}  // namespace kvtest
