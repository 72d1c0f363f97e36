// The 32-bit DLL's load configuration and Control Flow Guard pointer: what a
// C runtime would bring, written here because the DLL links none.
//
// The loader finds the record through the symbol _load_config_used, which
// lld enters in the PE's load config directory. It is laid out as
// IMAGE_LOAD_CONFIG_DIRECTORY32 up to GuardLongJumpTargetCount; the guard
// fields take the values lld computes for --guard-cf (the __guard_* symbols).
// SecurityCookie names the stack guard (stack_guard.cpp), which the loader
// replaces with a random value when it finds the MSVC default there.
// Written in assembly so that the absolute symbols __guard_flags and the
// counts go in as plain words.
//
// Compiled code calls *__guard_check_icall_fptr with the target in ecx
// before every indirect call. In a process with CFG the loader replaces the
// pointer with its own check (it sits in .00cfg, which lld merges into
// .rdata and the loader may write before protecting); elsewhere it stays on
// the no-op below.

  // SafeSEH-aware (bit 0 of @feat.00), as every object of the image must be
  // for the linker to write the handler table, and built for Control Flow
  // Guard (bit 11) with no .gfids$y: the no-op check that the pointer holds
  // is called only through the pointer, and is no valid call target.
  .def @feat.00; .scl 3; .type 0; .endef
  .globl @feat.00
  .set @feat.00, 0x801

  .section .rdata,"dr"
  .p2align 2
  .globl __load_config_used
__load_config_used:
  .long 120                       // Size: up to GuardLongJumpTargetCount
  .long 0                         // TimeDateStamp
  .short 0, 0                     // MajorVersion, MinorVersion
  .long 0, 0                      // GlobalFlagsClear, GlobalFlagsSet
  .long 0                         // CriticalSectionDefaultTimeout
  .long 0, 0                      // DeCommitFreeBlockThreshold, DeCommitTotalFreeThreshold
  .long 0                         // LockPrefixTable
  .long 0, 0                      // MaximumAllocationSize, VirtualMemoryThreshold
  .long 0, 0                      // ProcessHeapFlags, ProcessAffinityMask
  .short 0, 0                     // CSDVersion, DependentLoadFlags
  .long 0                         // EditList
  .long ___stack_chk_guard        // SecurityCookie: the stack guard, which the loader seeds (stack_guard.cpp)
  .long ___safe_se_handler_table  // SEHandlerTable: the sink frame's handler (lld's table)
  .long ___safe_se_handler_count  // SEHandlerCount
  .long ___guard_check_icall_fptr // GuardCFCheckFunctionPointer
  .long 0                         // GuardCFDispatchFunctionPointer: x64 only
  .long ___guard_fids_table       // GuardCFFunctionTable
  .long ___guard_fids_count       // GuardCFFunctionCount
  .long ___guard_flags            // GuardFlags
  .short 0, 0                     // CodeIntegrity: Flags, Catalog
  .long 0, 0                      //   CatalogOffset, Reserved
  .long ___guard_iat_table        // GuardAddressTakenIatEntryTable
  .long ___guard_iat_count        // GuardAddressTakenIatEntryCount
  .long ___guard_longjmp_table    // GuardLongJumpTargetTable
  .long ___guard_longjmp_count    // GuardLongJumpTargetCount

  .section .00cfg,"dr"
  .p2align 2
  .globl ___guard_check_icall_fptr
___guard_check_icall_fptr:
  .long _kelvane_guard_check_icall_nop

  .text
  .p2align 4
  // __fastcall: the target arrives in ecx; with no CFG every target is let through.
_kelvane_guard_check_icall_nop:
  ret
