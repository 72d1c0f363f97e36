#include "call_log.h"

#include "fuzz_check.h"
#include "standin_control.h"

namespace kvfuzz {

namespace {

// A loop of its own rather than memcmp, which the fuzzer intercepts and
// traces: the checks' comparisons are no part of what it explores.
bool StartsWith(std::string_view text, std::string_view prefix) {
  // Keeps the loop inside text; an empty prefix matches everything.
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (text[i] != prefix[i]) return false;
  return true;
}

}  // namespace

size_t CountCalls(std::string_view call) {
  size_t count = 0;
  // Equal length plus a matching prefix is full equality.
  for (const std::string &logged : standin::Calls())
    count += logged.size() == call.size() && StartsWith(logged, call) ? 1 : 0;
  return count;
}

size_t CountCallsStartingWith(std::string_view prefix) {
  size_t count = 0;
  for (const std::string &logged : standin::Calls())
    count += StartsWith(logged, prefix) ? 1 : 0;
  return count;
}

void CheckNoCalls(const char *call) {
  FUZZ_CHECK(standin::Calls().empty(), "%s made %zu platform calls, first %s", call,
             standin::Calls().size(), standin::Calls().front().c_str());
}

void CheckNoGlCalls(const char *call) {
  for (const std::string &logged : standin::Calls()) {
    // compare stops at the text's end, so an entry shorter than the prefix simply differs.
    const bool gl = logged.compare(0, 2, "gl") == 0 || logged.compare(0, 3, "wgl") == 0;
    FUZZ_CHECK(!gl || logged == "wglGetCurrentContext()", "%s made the call %s", call,
               logged.c_str());
  }
}

void CheckBracketsBalanced(const char *call) {
  // Pushes are logged with arguments, hence the prefix; pops take none and match exactly. A
  // surplus pop aborts too.
  FUZZ_CHECK(CountCallsStartingWith("glPushAttrib(") == CountCalls("glPopAttrib()"),
             "%s left an attribute push open", call);
  FUZZ_CHECK(CountCallsStartingWith("glPushClientAttrib(") == CountCalls("glPopClientAttrib()"),
             "%s left a client attribute push open", call);
  FUZZ_CHECK(CountCalls("glPushMatrix()") == CountCalls("glPopMatrix()"),
             "%s left a matrix push open", call);
  FUZZ_CHECK(CountCallsStartingWith("glPushDebugGroup(") == CountCalls("glPopDebugGroup()"),
             "%s left a debug group open", call);
}

}  // namespace kvfuzz
