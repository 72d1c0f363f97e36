// The frame that calls the host's log sink, 32-bit: it registers a handler
// on the thread's SEH chain for as long as the sink runs, so that Windows
// tells the companion when the frame is unwound. An MSVC C++ exception, an
// SEH unwind and msvcrt's longjmp all unwind the chain (RtlUnwind) before
// the host's catch block, destructors or __except block run; the handler then
// ends the sink call's claim (kelvane_sink_call_ended), which a return ends
// too (the caller, EmitLog).
//
// The handler is the image's only SEH handler, and the SafeSEH table lists
// it (.safeseh below): Windows calls no handler of this image that the table
// does not list.
//
//   void kelvane_call_sink(KelvaneOpenGL_LogFn sink, const char *line, SinkClaim *claim)
//
// The registration record lies at ebp-16: the next record, the handler, and
// after them the claim, which the handler finds through the record address
// it is given.

  // Every object of the image must say it is SafeSEH-aware for the linker to
  // write the table (bit 0 of @feat.00), and built for Control Flow Guard
  // (bit 11): the linker then takes as address-taken only what .gfids$y
  // lists, the handler that Windows calls, and not every function this file
  // names.
  .def @feat.00; .scl 3; .type 0; .endef
  .globl @feat.00
  .set @feat.00, 0x801
  .section .gfids$y,"dr"
  .symidx _kelvane_sink_frame_handler

  .text
  .p2align 4
  .globl _kelvane_call_sink
  .def _kelvane_call_sink; .scl 2; .type 32; .endef
_kelvane_call_sink:
  pushl %ebp
  movl %esp, %ebp
  pushl %esi
  pushl 16(%ebp)                  // claim
  pushl $_kelvane_sink_frame_handler
  pushl %fs:0
  movl %esp, %fs:0
  // The sink through the Control Flow Guard check, as compiled code calls it.
  movl 8(%ebp), %esi
  movl %esi, %ecx
  calll *___guard_check_icall_fptr
  pushl 12(%ebp)                  // line
  calll *%esi                     // cdecl: the caller pops the argument
  addl $4, %esp
  movl -16(%ebp), %ecx            // unlink the registration
  movl %ecx, %fs:0
  movl -4(%ebp), %esi
  movl %ebp, %esp
  popl %ebp
  retl

// EXCEPTION_DISPOSITION handler(EXCEPTION_RECORD *, registration *, CONTEXT *, void *), cdecl.
// Dispatch (the first pass, __except filters included) leaves the claim
// alone: the sink may still be resumed. Unwinding ends it.
  .p2align 4
  .globl _kelvane_sink_frame_handler
  .def _kelvane_sink_frame_handler; .scl 2; .type 32; .endef
_kelvane_sink_frame_handler:
  movl 4(%esp), %eax              // the exception record
  testl $6, 4(%eax)               // ExceptionFlags: EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND
  jz 1f
  movl 8(%esp), %eax              // the registration record
  pushl 8(%eax)                   // its claim
  calll _kelvane_sink_call_ended
  addl $4, %esp
1:
  movl $1, %eax                   // ExceptionContinueSearch
  retl

  .safeseh _kelvane_sink_frame_handler
