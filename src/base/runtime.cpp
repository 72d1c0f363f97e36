// The process-wide runtime record and the log channel to the host.
#include "base/runtime.h"

#include "base/sink_guard.h"
#include "image/sink_frame.h"

namespace kv {

CompanionRuntime g_runtime;

// The one caller of the sink. Not inlined, so that the record and its room
// lie between the export that sends the line and the sink; not instrumented,
// so that the record stays on the real stack under AddressSanitizer. The
// sink runs in the frame of kelvane_call_sink, which ends the claim if it is
// unwound; a return ends it here.
__attribute__((noinline, no_sanitize_address)) void EmitLog(const char *line) {
  KelvaneOpenGL_LogFn sink = g_runtime.hostLogFn;
  if (sink == nullptr) return;
  SinkCallRecord record;
  SinkClaim claim;
  if (!EnterSink(record, claim)) return;
  kelvane_call_sink(sink, line, &claim);
  LeaveSink(claim);
}

}  // namespace kv
