// The process-wide runtime record and the log channel to the host.
#include "companion/runtime.h"

#include "companion/sink_guard.h"

namespace kv {

CompanionRuntime g_runtime;

void EmitLog(const char *line) {
  KelvaneOpenGL_LogFn sink = g_runtime.hostLogFn;
  if (sink == nullptr) return;
  const int slot = EnterSink();
  if (slot < 0) return;
  sink(line);
  LeaveSink(slot);
}

}  // namespace kv
