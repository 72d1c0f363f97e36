// Which sink calls are in progress right now. A sink may call the exports
// back; a nested call that would change the runtime, the settings or GL
// objects under the export that sent the line is refused, so that no table or
// object is released or rebuilt while an outer call still uses it.
//
// A sink may also never return: it may leave by longjmp, a C++ exception or
// an SEH unwind. Each sink call holds a claim from just before the sink is
// called until the call ends, and it ends the claim itself in every way it
// can end:
//   - by returning (EmitLog);
//   - by an unwind through the frame that calls the sink: an exception of the
//     MSVC or MinGW model, an SEH unwind, msvcrt's longjmp. Windows tells that
//     frame it is being unwound (src/image/sink_frame_*), before any catch
//     block, destructor or __except block of the host runs, so those are
//     served like any other call. An __except filter runs before anything is
//     unwound, while the sink may still be resumed: it is refused.
// What no frame is told of is a jump that only restores registers (a
// register-only setjmp/longjmp pair, a fiber deleted while its sink ran).
// For those the sending frame keeps a record on the stack: a later call on
// the same stack that finds the record gone or below it knows the sending
// frame has returned, and ends the claim in its place.
#pragma once

#include <stdint.h>

namespace kv {

// The sending frame's record: stack room between the export that sends a
// line and the sink's own frames, every word of it holding the claim's token.
// A call from the sink is deeper than all of it, and finds it intact. A call
// made after the sink left without unwinding lies above it when called from
// where the line's export was called, or higher; a call from deeper down
// runs through frames that were laid over the room since, and a frame leaves
// its return address or saved registers in it unless the frame alone spans
// the whole room and writes none of it. Below one page, so that the sending
// frame needs no stack probe.
constexpr unsigned kSinkCallRoom = 3072;
struct SinkCallRecord {
  uintptr_t words[kSinkCallRoom / sizeof(uintptr_t)];
};

// One sink call's claim: its slot and the token no other claim has had.
struct SinkClaim {
  int slot;
  uintptr_t token;
};

// Claims a slot for a sink call of the calling thread, sending from
// `record`. False when every slot is held by a thread still running (the line
// is then not sent).
bool EnterSink(SinkCallRecord &record, SinkClaim &claim);

// Ends the claim, once: ending it again, or after it was reclaimed and the
// slot claimed anew, changes nothing.
void LeaveSink(const SinkClaim &claim);

// True when this call came from a sink call in progress on the calling
// thread: from the sink itself, or from another fiber of the thread while a
// sink call is suspended on its own fiber.
bool CalledFromSink();

}  // namespace kv
