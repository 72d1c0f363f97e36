// The lines the library sends about its modern backend besides the ACTIVE
// line (lifecycle_lines.h).
#pragma once

namespace kvtest {

constexpr char kBelowGl33Line[] =
    "modern backend unavailable: current context is below OpenGL 3.3; legacy renderer retained";
constexpr char kProgramCreationFailedLine[] =
    "modern backend unavailable: GLSL 3.30 program creation failed; legacy renderer retained";
constexpr char kUnavailablePrefix[] = "modern backend unavailable: ";
constexpr char kCompileFailedPrefix[] = "modern shader compile failed ";
constexpr char kLinkFailedPrefix[] = "modern shader link failed ";

}  // namespace kvtest
