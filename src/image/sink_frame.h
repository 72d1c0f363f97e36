// The frame that calls the host's log sink, one per architecture
// (sink_frame_i386.S, sink_frame_x86_64.S, and sink_frame_itanium.cpp for
// the native build): it calls `sink(line)` and ends `claim` if the frame is
// unwound instead of returning. Its caller ends the claim after a return.
#pragma once

#include "KelvaneOpenGL.h"

namespace kv {
struct SinkClaim;  // the sink guard's, which this frame only passes on
}

extern "C" {
void kelvane_call_sink(KelvaneOpenGL_LogFn sink, const char *line, kv::SinkClaim *claim);

// Called by the frame's handler while the frame is unwound.
void kelvane_sink_call_ended(kv::SinkClaim *claim);
}
