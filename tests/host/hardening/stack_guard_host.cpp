// kelvane-stack-guard-host.exe: what the stack protection does in a running
// process, for check-stack-guard.sh.
//
//   stack-guard-host guard DLL RVA
//       loads DLL and prints the guard word at RVA (the guard symbol's
//       address, which the script takes from the PDB): "guard 0x...".
//   stack-guard-host overrun DLL
//       runs itself again as "overrun-child DLL" and prints the child's exit
//       code as Windows reports it: "exit code 0x........". (Wine hands a
//       Linux parent only the low byte.)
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

int Guard(const wchar_t *dll, const wchar_t *rvaText) {
  const HMODULE module = LoadLibraryW(dll);
  if (module == nullptr) {
    printf("cannot load %ls (error %lu)\n", dll, GetLastError());
    return 2;
  }
  const uintptr_t rva = wcstoul(rvaText, nullptr, 16);
  const uintptr_t guard = *reinterpret_cast<const uintptr_t *>(
      reinterpret_cast<const char *>(module) + rva);
  printf("guard 0x%0*llx\n", static_cast<int>(2 * sizeof guard),
         static_cast<unsigned long long>(guard));
  return 0;
}

int Overrun(const wchar_t *self, const wchar_t *dll) {
  wchar_t command[2 * MAX_PATH + 32];
  swprintf(command, sizeof command / sizeof command[0], L"\"%ls\" overrun-child \"%ls\"", self, dll);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  fflush(stdout);
  if (!CreateProcessW(self, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    printf("cannot start the child (error %lu)\n", GetLastError());
    return 2;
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
  if (argc == 4 && wcscmp(argv[1], L"guard") == 0) return Guard(argv[2], argv[3]);
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (argc == 3 && wcscmp(argv[1], L"overrun") == 0) return Overrun(self, argv[2]);
  if (argc == 3 && wcscmp(argv[1], L"overrun-child") == 0) return OverrunChild(argv[2]);
  printf("usage: stack-guard-host guard DLL RVA | overrun DLL\n");
  return 2;
}
