// Which threads are inside the host's log sink right now. A sink may call the
// exports back; a nested call that would change the runtime, the settings or
// GL objects under the export that sent the line is refused, so that no table
// or object is released or rebuilt while an outer call still uses it.
//
// A sink may also never return: it may leave by longjmp, a C++ exception or
// an SEH unwind, which pass through the companion's frames without running
// anything of it. So "inside" is not a mark cleared on return: each entry
// keeps where on the stack the line was sent from, and a later call counts as
// coming from the sink only while that place is still a live frame above it.
#pragma once

#include <stdint.h>

namespace kv {

// The sending frame's record: stack room between the export that sends a
// line and the sink's own frames, every word of it holding the call's token.
// A call from the sink is deeper than all of it, and finds it intact. An
// export called after the sink left lies above it when called from where the
// line's export was called, or higher; a call from deeper down runs through
// frames that were laid over the room since, and a frame leaves its return
// address or saved registers in it unless the frame alone spans the whole
// room and writes none of it. Below one page, so that the sending frame needs
// no stack probe.
constexpr unsigned kSinkCallRoom = 3072;
struct SinkCallRecord {
  uintptr_t words[kSinkCallRoom / sizeof(uintptr_t)];
};

// Marks the calling thread as inside the sink, sending from `record`. Answers
// the slot to hand to LeaveSink, or -1 when every slot is held by a thread
// still running (the line is then not sent).
int EnterSink(SinkCallRecord &record);
void LeaveSink(int slot);

// True when this call came from the sink: the calling thread holds a slot
// whose record lies above this call on its own stack and still holds the
// slot's token in every word. A slot of this thread that fails the test was left by a sink
// that never returned, and is released here.
bool CalledFromSink();

}  // namespace kv
