// The process-wide runtime record and the log channel to the host.
#include "base/runtime.h"

#include "base/sink_guard.h"

namespace kv {

CompanionRuntime g_runtime;

// The one caller of the sink. Not inlined, so that the record and its room
// lie between the export that sends the line and the sink; not instrumented,
// so that the record stays on the real stack under AddressSanitizer.
__attribute__((noinline, no_sanitize_address)) void EmitLog(const char *line) {
  KelvaneOpenGL_LogFn sink = g_runtime.hostLogFn;
  if (sink == nullptr) return;
  SinkCallRecord record;
  const int slot = EnterSink(record);
  if (slot < 0) return;
  sink(line);
  LeaveSink(slot);
}

}  // namespace kv
