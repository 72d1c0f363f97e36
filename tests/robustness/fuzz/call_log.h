// Questions about the stand-in's call log of one export call.
#pragma once

#include <stddef.h>

#include <string_view>

namespace kvfuzz {

// Views, so that a literal costs no allocation.
size_t CountCalls(std::string_view call);
size_t CountCallsStartingWith(std::string_view prefix);
// Aborts unless the log is empty.
void CheckNoCalls(const char *call);
// Aborts if the log holds an OpenGL or WGL call other than wglGetCurrentContext.
void CheckNoGlCalls(const char *call);
// Aborts unless every attribute, client attribute, matrix and debug group
// push has its pop.
void CheckBracketsBalanced(const char *call);

}  // namespace kvfuzz
