// kelvane-stack-guard-host.exe: what the stack protection does in a running
// process, for check-stack-guard.sh.
//
//   stack-guard-host mapped DLL RVA
//       maps DLL without running its entry point (DONT_RESOLVE_DLL_REFERENCES)
//       and prints the guard word at RVA (the guard symbol's address, which
//       the script takes from the PDB) as the loader left it: "guard 0x...".
//   stack-guard-host guard DLL RVA
//       loads DLL and prints the guard word after its DllMain ran:
//       "guard 0x...". Then calls the entry point's process attach again,
//       once as it is ("kept 0x...") and once after writing DEFAULT into the
//       guard, as a loader that seeds no cookie leaves it ("reseeded 0x...").
//       DEFAULT is the third argument in hex.
//   stack-guard-host overrun DLL
//       runs itself again as "overrun-child DLL" under its own debugger and
//       prints the child's exit code as Windows reports it: "exit code
//       0x........". (Wine hands a Linux parent only the low byte.) A
//       fail-fast reaches no handler of the child, but a debugger sees it:
//       it prints that exception as "exception 0x........ parameter N".
//   stack-guard-host overrun-child DLL
//       loads the test build DLL, initializes it with a sink that prints
//       every line as "sink: ...", then calls KelvaneOpenGL_TestOverrun(64),
//       which must not return.
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "companion.h"

namespace {

void KELVANE_CALL PrintSinkLine(const char *line) {
  printf("sink: %s\n", line);
  fflush(stdout);
}

void PrintWord(const char *label, uintptr_t value) {
  printf("%s 0x%0*llx\n", label, static_cast<int>(2 * sizeof value),
         static_cast<unsigned long long>(value));
}

volatile uintptr_t *GuardAt(HMODULE module, const wchar_t *rvaText) {
  return reinterpret_cast<volatile uintptr_t *>(reinterpret_cast<char *>(module) +
                                                wcstoul(rvaText, nullptr, 16));
}

int Mapped(const wchar_t *dll, const wchar_t *rvaText) {
  const HMODULE module = LoadLibraryExW(dll, nullptr, DONT_RESOLVE_DLL_REFERENCES);
  if (module == nullptr) {
    printf("cannot map %ls (error %lu)\n", dll, GetLastError());
    return 2;
  }
  PrintWord("guard", *GuardAt(module, rvaText));
  return 0;
}

int Guard(const wchar_t *dll, const wchar_t *rvaText, const wchar_t *defaultText) {
  const HMODULE module = LoadLibraryW(dll);
  if (module == nullptr) {
    printf("cannot load %ls (error %lu)\n", dll, GetLastError());
    return 2;
  }
  volatile uintptr_t *guard = GuardAt(module, rvaText);
  PrintWord("guard", *guard);
  // The entry point, from the optional header; no function of the DLL is
  // on the stack while it runs again, so a changed guard breaks no frame.
  const auto *base = reinterpret_cast<const unsigned char *>(module);
  const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
  const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
  using Entry = BOOL(WINAPI *)(HINSTANCE, DWORD, LPVOID);
  const auto entry = reinterpret_cast<Entry>(
      reinterpret_cast<uintptr_t>(base + nt->OptionalHeader.AddressOfEntryPoint));
  entry(module, DLL_PROCESS_ATTACH, nullptr);
  PrintWord("kept", *guard);
  *guard = static_cast<uintptr_t>(wcstoull(defaultText, nullptr, 16));
  entry(module, DLL_PROCESS_ATTACH, nullptr);
  PrintWord("reseeded", *guard);
  return 0;
}

int Overrun(const wchar_t *self, const wchar_t *dll) {
  wchar_t command[2 * MAX_PATH + 32];
  swprintf(command, sizeof command / sizeof command[0], L"\"%ls\" overrun-child \"%ls\"", self, dll);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  fflush(stdout);
  if (!CreateProcessW(self, command, nullptr, nullptr, TRUE, DEBUG_ONLY_THIS_PROCESS, nullptr,
                      nullptr, &startup, &process)) {
    printf("cannot start the child (error %lu)\n", GetLastError());
    return 2;
  }
  for (bool running = true; running;) {
    DEBUG_EVENT event;
    if (!WaitForDebugEvent(&event, INFINITE)) {
      printf("cannot follow the child (error %lu)\n", GetLastError());
      return 2;
    }
    DWORD answer = DBG_CONTINUE;
    switch (event.dwDebugEventCode) {
      case CREATE_PROCESS_DEBUG_EVENT:
        if (event.u.CreateProcessInfo.hFile != nullptr) CloseHandle(event.u.CreateProcessInfo.hFile);
        break;
      case LOAD_DLL_DEBUG_EVENT:
        if (event.u.LoadDll.hFile != nullptr) CloseHandle(event.u.LoadDll.hFile);
        break;
      case EXCEPTION_DEBUG_EVENT: {
        const EXCEPTION_RECORD &record = event.u.Exception.ExceptionRecord;
        if (record.ExceptionCode == STATUS_STACK_BUFFER_OVERRUN) {
          printf("exception 0x%08lX parameter %llu\n", record.ExceptionCode,
                 record.NumberParameters > 0
                     ? static_cast<unsigned long long>(record.ExceptionInformation[0])
                     : ~0ull);
        }
        // The loader's initial breakpoint is the debugger's; every other
        // exception goes back to the child as if no debugger were there.
        if (record.ExceptionCode != EXCEPTION_BREAKPOINT) answer = DBG_EXCEPTION_NOT_HANDLED;
        break;
      }
      case EXIT_PROCESS_DEBUG_EVENT:
        running = false;
        break;
      default:
        break;
    }
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, answer);
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  printf("exit code 0x%08lX\n", code);
  return 0;
}

int OverrunChild(const wchar_t *dll) {
  char error[512];
  hostkit::Companion companion;
  if (!hostkit::LoadCompanion(dll, &companion, error, sizeof error)) {
    printf("%s\n", error);
    return 2;
  }
  using TestOverrun = int32_t(KELVANE_CALL *)(int32_t);
  const auto overrun = reinterpret_cast<TestOverrun>(
      reinterpret_cast<void *>(GetProcAddress(companion.module, "KelvaneOpenGL_TestOverrun")));
  if (overrun == nullptr) {
    printf("no KelvaneOpenGL_TestOverrun in %ls: not the test build\n", dll);
    return 2;
  }
  if (!hostkit::InitializeCompanion(companion, PrintSinkLine)) {
    printf("Initialize refused\n");
    return 2;
  }
  printf("calling KelvaneOpenGL_TestOverrun(64)\n");
  fflush(stdout);
  const int32_t result = overrun(64);
  printf("KelvaneOpenGL_TestOverrun returned %ld\n", static_cast<long>(result));
  return 0;
}

}  // namespace

int main() {
  // Wide arguments: the paths are Windows paths of any characters.
  int argc = 0;
  wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc == 4 && wcscmp(argv[1], L"mapped") == 0) return Mapped(argv[2], argv[3]);
  if (argc == 5 && wcscmp(argv[1], L"guard") == 0) return Guard(argv[2], argv[3], argv[4]);
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (argc == 3 && wcscmp(argv[1], L"overrun") == 0) return Overrun(self, argv[2]);
  if (argc == 3 && wcscmp(argv[1], L"overrun-child") == 0) return OverrunChild(argv[2]);
  printf("usage: stack-guard-host mapped DLL RVA | guard DLL RVA DEFAULT | overrun DLL\n");
  return 2;
}
