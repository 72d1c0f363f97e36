// What the companion should report, worked out here from the driver's
// answers: the GPU class, the capability mask, the texts of the snapshot and
// the formatted log lines. Written from the documented rules, independently
// of the companion's own code.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "driver_mirror.h"

namespace kvfuzz {

extern const char kGreetingLine[];
extern const char kGreetingLine2[];
extern const char kShutdownLine[];
extern const char kOverlayLine[];
extern const char kProbeEnabledLine[];
extern const char kProbeSkippedLine[];
extern const char kModernActiveLine[];
extern const char kBelow33Line[];
extern const char kEntryPointsMissingLine[];
extern const char kProgramFailedLine[];
extern const char kCoreProfileLine[];

bool ExpectedDedicated(const DriverMirror &driver);
uint32_t ExpectedCapabilityMask(const DriverMirror &driver);
// The first size - 1 characters of text.
std::string Bounded(const std::string &text, size_t size);

std::string ExpectedContextLine(uint32_t route, bool dedicated, const DriverMirror &driver);
std::string ExpectedCapabilityLine(int32_t maxTexture, int32_t textureUnits, uint32_t mask,
                                   bool gl33, bool modernEnabled);
std::string ExpectedHeartbeatLine(uint32_t frames, uint32_t route, bool gl33Backend,
                                  uint32_t draws, uint32_t vertices, uint32_t fallbacks);

}  // namespace kvfuzz
