// Which threads are inside the host's log sink right now. A sink may call the
// exports back; a nested call that would change the runtime, the settings or
// GL objects under the export that sent the line is refused, so that no table
// or object is released or rebuilt while an outer call still uses it.
#pragma once

#include <stdint.h>

namespace kv {

// Marks the calling thread as inside the sink. Answers the slot to hand to
// LeaveSink, or -1 when every slot is taken (the line is then not sent).
int EnterSink();
void LeaveSink(int slot);

// True when the calling thread is inside the sink, that is, when this call
// came from the sink.
bool CalledFromSink();

}  // namespace kv
