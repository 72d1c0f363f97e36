// Questions about the stand-in's call log of one export call.
#pragma once

#include <stddef.h>

#include <string>

namespace kvfuzz {

size_t CountCalls(const std::string &call);
size_t CountCallsStartingWith(const std::string &prefix);
// Aborts unless the log is empty.
void CheckNoCalls(const char *call);
// Aborts if the log holds an OpenGL or WGL call other than wglGetCurrentContext.
void CheckNoGlCalls(const char *call);
// Aborts unless every attribute, client attribute and matrix push has its pop.
void CheckBracketsBalanced(const char *call);

}  // namespace kvfuzz
