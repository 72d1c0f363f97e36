// The 64-bit DLL's load configuration and Control Flow Guard pointers: what a
// C runtime would bring, written here because the DLL links none.
//
// The loader finds the record through the symbol _load_config_used, which
// lld enters in the PE's load config directory. It is laid out as
// IMAGE_LOAD_CONFIG_DIRECTORY64 up to GuardLongJumpTargetCount; the guard
// fields take the values lld computes for --guard-cf (the __guard_*
// symbols). Assembly, because C cannot put the absolute symbol __guard_flags
// into the 32-bit GuardFlags word.
// SecurityCookie names the stack guard (stack_guard.cpp), which the loader
// replaces with a random value when it finds the MSVC default there.
//
// Compiled code makes its indirect calls through *__guard_dispatch_icall_fptr
// with the target in rax (and checks some through *__guard_check_icall_fptr
// with it in rcx). In a process with CFG the loader replaces both pointers
// with its own routines (they sit in .00cfg, which lld merges into .rdata
// and the loader may write before protecting); elsewhere they stay on the
// two routines below, which let every target through.
//
// Built for Control Flow Guard (bit 11 of @feat.00) with no .gfids$y: the two
// routines are called only through the pointers, and a bare jump through rax
// must never be a valid call target of the process.

  .def @feat.00; .scl 3; .type 0; .endef
  .globl @feat.00
  .set @feat.00, 0x800

  .section .rdata,"dr"
  .p2align 3
  .globl _load_config_used
_load_config_used:
  .long 192                       // Size: up to GuardLongJumpTargetCount
  .long 0                         // TimeDateStamp
  .short 0, 0                     // MajorVersion, MinorVersion
  .long 0, 0                      // GlobalFlagsClear, GlobalFlagsSet
  .long 0                         // CriticalSectionDefaultTimeout
  .quad 0, 0                      // DeCommitFreeBlockThreshold, DeCommitTotalFreeThreshold
  .quad 0                         // LockPrefixTable
  .quad 0, 0                      // MaximumAllocationSize, VirtualMemoryThreshold
  .quad 0                         // ProcessAffinityMask
  .long 0                         // ProcessHeapFlags
  .short 0, 0                     // CSDVersion, DependentLoadFlags
  .quad 0                         // EditList
  .quad __stack_chk_guard         // SecurityCookie: the stack guard, which the loader seeds (stack_guard.cpp)
  .quad 0, 0                      // SEHandlerTable, SEHandlerCount: x86 only
  .quad __guard_check_icall_fptr    // GuardCFCheckFunctionPointer
  .quad __guard_dispatch_icall_fptr // GuardCFDispatchFunctionPointer
  .quad __guard_fids_table        // GuardCFFunctionTable
  .quad __guard_fids_count        // GuardCFFunctionCount
  .long __guard_flags             // GuardFlags
  .short 0, 0                     // CodeIntegrity: Flags, Catalog
  .long 0, 0                      //   CatalogOffset, Reserved
  .quad __guard_iat_table         // GuardAddressTakenIatEntryTable
  .quad __guard_iat_count         // GuardAddressTakenIatEntryCount
  .quad __guard_longjmp_table     // GuardLongJumpTargetTable
  .quad __guard_longjmp_count     // GuardLongJumpTargetCount

  .section .00cfg,"dr"
  .p2align 3
  .globl __guard_check_icall_fptr
__guard_check_icall_fptr:
  .quad kelvane_guard_check_icall_nop
  .globl __guard_dispatch_icall_fptr
__guard_dispatch_icall_fptr:
  .quad kelvane_guard_dispatch_icall_nop

  // Both with unwind data, like every function of the x64 DLL.
  .text
  .p2align 4
  .def kelvane_guard_check_icall_nop; .scl 3; .type 32; .endef
  .seh_proc kelvane_guard_check_icall_nop
kelvane_guard_check_icall_nop:
  .seh_endprologue
  ret
  .seh_endproc

  .p2align 4
  .def kelvane_guard_dispatch_icall_nop; .scl 3; .type 32; .endef
  .seh_proc kelvane_guard_dispatch_icall_nop
kelvane_guard_dispatch_icall_nop:
  .seh_endprologue
  jmp *%rax
  .seh_endproc
