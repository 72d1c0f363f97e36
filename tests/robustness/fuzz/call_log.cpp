#include "call_log.h"

#include "fuzz_check.h"
#include "standin_control.h"

namespace kvfuzz {

size_t CountCalls(const std::string &call) {
  size_t count = 0;
  for (const std::string &logged : standin::Calls()) count += logged == call ? 1 : 0;
  return count;
}

size_t CountCallsStartingWith(const std::string &prefix) {
  size_t count = 0;
  for (const std::string &logged : standin::Calls())
    count += logged.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
  return count;
}

void CheckNoCalls(const char *call) {
  FUZZ_CHECK(standin::Calls().empty(), "%s made %zu platform calls, first %s", call,
             standin::Calls().size(), standin::Calls().front().c_str());
}

void CheckNoGlCalls(const char *call) {
  for (const std::string &logged : standin::Calls()) {
    const bool gl = logged.compare(0, 2, "gl") == 0 || logged.compare(0, 3, "wgl") == 0;
    FUZZ_CHECK(!gl || logged == "wglGetCurrentContext()", "%s made the call %s", call,
               logged.c_str());
  }
}

void CheckBracketsBalanced(const char *call) {
  FUZZ_CHECK(CountCallsStartingWith("glPushAttrib(") == CountCalls("glPopAttrib()"),
             "%s left an attribute push open", call);
  FUZZ_CHECK(CountCallsStartingWith("glPushClientAttrib(") == CountCalls("glPopClientAttrib()"),
             "%s left a client attribute push open", call);
  FUZZ_CHECK(CountCalls("glPushMatrix()") == CountCalls("glPopMatrix()"),
             "%s left a matrix push open", call);
}

}  // namespace kvfuzz
