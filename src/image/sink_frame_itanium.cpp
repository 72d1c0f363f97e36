// The frame that calls the host's log sink where exceptions unwind by
// Itanium tables (the native build for Linux): a cleanup ends the claim as
// the frame is unwound, as the Windows frames' handlers do. longjmp unwinds
// nothing here, as a register-only longjmp on Windows. Built with exceptions,
// unlike the rest of the library, so that the cleanup runs.
#include "image/sink_frame.h"

namespace {

// Ends the claim however the frame is left; after a return the caller's own
// end then finds it ended already.
struct EndsClaim {
  kv::SinkClaim *claim;
  ~EndsClaim() { kelvane_sink_call_ended(claim); }
};

}  // namespace

extern "C" void kelvane_call_sink(KelvaneOpenGL_LogFn sink, const char *line,
                                  kv::SinkClaim *claim) {
  EndsClaim ends{claim};
  sink(line);
}
