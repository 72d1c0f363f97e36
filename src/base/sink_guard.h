// Which sink calls are in progress right now. A sink may call the exports
// back; a nested call that would change the runtime, the settings or GL
// objects under the export that sent the line is refused, so that no table or
// object is released or rebuilt while an outer call still uses it.
//
// A claim belongs to the fiber whose stack holds the sending export's frames
// (a thread that never became a fiber is its own one fiber), wherever that
// fiber runs: a fiber job system may resume a sink's fiber on any of its
// threads. Fibers and threads are told apart by marks kept in fiber-local and
// thread-local storage (FlsAlloc, TlsAlloc): numbers handed out once, never
// again, so a new fiber or thread never passes for an ended one, and nothing
// is asked of a thread (no handle, no access right, no clock).
//   - A call from the claim's own fiber, deeper than its sending frame, came
//     from the sink: refused, on any thread.
//   - A call from another fiber, on the thread where the claim's fiber last
//     ran the companion's code, comes while that sink call is suspended
//     there: refused. It is judged by the thread's mark, so a new thread
//     that got an ended one's id is a stranger.
//   - Calls from other threads are the host's ordinary overlap: served.
//
// A sink may also never return: it may leave by longjmp, a C++ exception or
// an SEH unwind. Each sink call ends its claim itself in every way it can
// end:
//   - by returning (EmitLog);
//   - by an unwind through the frame that calls the sink: an exception of the
//     MSVC or MinGW model, an SEH unwind, msvcrt's longjmp. Windows tells that
//     frame it is being unwound (src/image/sink_frame_*), before any catch
//     block, destructor or __except block of the host runs, so those are
//     served like any other call. An __except filter runs before anything is
//     unwound, while the sink may still be resumed: it is refused.
//   - by the end of its fiber: Windows calls the fiber-local storage's
//     callback when a fiber is deleted and when a thread ends (by returning or
//     ExitThread), with that fiber's mark, and the callback ends the fiber's
//     claims.
// What no one is told of is a jump that only restores registers (a
// register-only setjmp/longjmp pair). For that the sending frame keeps a
// record on the stack: a later call of the same fiber that finds the record
// gone or below it knows the sending frame has returned, and ends the claim
// in its place.
//
// TerminateThread runs no callback. A thread killed inside its sink keeps its
// claim's slot: nothing is refused for it (its marks never come back), but the
// slot stays held, and once all of them are so held no line is sent. A thread
// killed that way leaves far worse behind (its locks held, the state it was
// changing half changed), so a host that does it has lost more than lines.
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

// Claims a slot for a sink call of the calling fiber, sending from `record`.
// False when every slot is held, or the fiber cannot be marked (the line is
// then not sent).
bool EnterSink(SinkCallRecord &record, SinkClaim &claim);

// Ends the claim, once: ending it again, or after its slot was claimed anew,
// changes nothing.
void LeaveSink(const SinkClaim &claim);

// True when this call came from a sink call in progress: from the sink
// itself, on whatever thread its fiber runs, or from another fiber of the
// thread where a sink call is suspended.
bool CalledFromSink();

// Gives the fiber-local and thread-local indexes back, when the library is
// unloaded: Windows must not call the callback once its code is gone.
void ReleaseSinkGuard();

}  // namespace kv
