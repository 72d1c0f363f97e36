// The frame that calls the host's log sink, 64-bit: its unwind data names a
// language handler, so that Windows tells the companion when the frame is
// unwound. An MSVC or MinGW C++ exception, an SEH unwind and longjmp all
// unwind through RtlUnwindEx, which calls the handler with the unwinding
// flag before the host's catch block, destructors or __except block run;
// the handler then ends the sink call's claim (kelvane_sink_call_ended),
// which a return ends too (the caller, EmitLog).
//
//   void kelvane_call_sink(KelvaneOpenGL_LogFn sink, const char *line, SinkClaim *claim)
//
// The claim is kept at 32(%rsp), above the callee's home area; the frame has
// no frame pointer, so the establisher frame the handler is given is this
// rsp.

  // Built for Control Flow Guard (bit 11 of @feat.00): the linker then takes
  // as address-taken only what .gfids$y lists, the handler that Windows calls,
  // and not every function this file names.
  .def @feat.00; .scl 3; .type 0; .endef
  .globl @feat.00
  .set @feat.00, 0x800
  .section .gfids$y,"dr"
  .symidx kelvane_sink_frame_handler

  .text
  .p2align 4
  .globl kelvane_call_sink
  .def kelvane_call_sink; .scl 2; .type 32; .endef
  .seh_proc kelvane_call_sink
  .seh_handler kelvane_sink_frame_handler, @unwind
kelvane_call_sink:
  subq $40, %rsp
  .seh_stackalloc 40
  .seh_endprologue
  movq %r8, 32(%rsp)              // claim
  // The sink through the Control Flow Guard dispatch, as compiled code calls it.
  movq %rcx, %rax
  movq %rdx, %rcx                 // line
  callq *__guard_dispatch_icall_fptr(%rip)
  nop                             // the return address stays inside this function's range
  addq $40, %rsp
  retq
  .seh_endproc

// EXCEPTION_DISPOSITION handler(EXCEPTION_RECORD *, void *establisherFrame, CONTEXT *, DISPATCHER_CONTEXT *).
// Dispatch (the first pass, __except filters included) leaves the claim
// alone: the sink may still be resumed. Unwinding ends it.
  .p2align 4
  .globl kelvane_sink_frame_handler
  .def kelvane_sink_frame_handler; .scl 2; .type 32; .endef
  .seh_proc kelvane_sink_frame_handler
kelvane_sink_frame_handler:
  subq $40, %rsp
  .seh_stackalloc 40
  .seh_endprologue
  testl $6, 4(%rcx)               // ExceptionFlags: EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND
  jz 1f
  movq 32(%rdx), %rcx             // the claim, in the unwound frame
  callq kelvane_sink_call_ended
1:
  movl $1, %eax                   // ExceptionContinueSearch
  addq $40, %rsp
  retq
  .seh_endproc
