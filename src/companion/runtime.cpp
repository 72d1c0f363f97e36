// The process-wide runtime record and the log channel to the host.
#include "companion/runtime.h"

namespace kv {

CompanionRuntime g_runtime;

void EmitLog(const char *line) {
  KelvaneOpenGL_LogFn sink = g_runtime.hostLogFn;
  if (sink != nullptr) sink(line);
}

}  // namespace kv
