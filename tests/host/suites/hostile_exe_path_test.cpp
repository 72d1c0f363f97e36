// The host executable at paths the settings reader cannot use: 259, 260 and
// 300 characters long. This test program copies itself and the library into
// a folder chosen so that the copy's full path has that length, and runs
// the copy with one test (DISABLED_ below, so that it runs only when asked
// for) that checks the companion uses the fallback values: heartbeat every
// 300 frames, badges off, the modern backend on with 32768 vertices, even
// with a settings file below the copy asking for other values. Where the
// platform cannot start a program at such a path, the test says so and skips.
#include <windows.h>

#include <cstdio>
#include <string>

#include "companion_settings_view.h"
#include "host_test.h"

namespace kvtest {
namespace {

const wchar_t kChildName[] = L"k.exe";
const char kChildFilter[] = "HostileExePath.DISABLED_ChildUsesTheFallbackValues";

// The \\?\ form lets the file functions take paths of any length.
std::wstring Long(const std::wstring &path) { return L"\\\\?\\" + path; }

// Creates every folder of `path` (which ends with a separator).
bool CreateLongDirectories(const std::wstring &path) {
  for (size_t i = path.find(L'\\', 3); i != std::wstring::npos; i = path.find(L'\\', i + 1)) {
    const std::wstring prefix = path.substr(0, i);
    if (!CreateDirectoryW(Long(prefix).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      return false;
  }
  return true;
}

// A folder below this program's folder such that folder + kChildName has
// exactly `length` characters (no shorter than the program's own folder).
std::wstring FolderForPathLength(size_t length) {
  const size_t name = sizeof kChildName / sizeof kChildName[0] - 1;
  const size_t target = length - 1 - name;  // the folder without its last separator
  std::wstring folder = ExecutableDirectory() + L"long";
  while (folder.size() < target) {
    const size_t missing = target - folder.size();
    // Segments of at most 200 characters; a last missing character lengthens
    // the segment before it.
    if (missing == 1)
      folder += L'x';
    else
      folder += L"\\" + std::wstring(missing - 1 > 200 ? 200 : missing - 1, L'd');
  }
  return folder + L"\\";
}

struct ChildResult {
  bool started = false;
  std::string errors;  // of the failed attempts to start it
  DWORD exitCode = 0;
  std::string output;
};

ChildResult RunChild(const std::wstring &exe) {
  ChildResult result;
  const std::wstring outputPath =
      TestOutputDirectory() + L"hostile-exe-path-" + std::to_wstring(exe.size()) + L".txt";
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE output = CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output;
  startup.hStdError = output;
  std::wstring command = L"\"" + exe + L"\" --gtest_also_run_disabled_tests --gtest_filter=" +
                         Widen(kChildFilter);
  PROCESS_INFORMATION process = {};
  // The program by its name, by its long form, and by the command line alone.
  const std::wstring longExe = Long(exe);
  for (const wchar_t *application :
       {exe.c_str(), longExe.c_str(), static_cast<const wchar_t *>(nullptr)}) {
    std::wstring line = command;
    result.started = CreateProcessW(application, &line[0], nullptr, nullptr, TRUE, 0, nullptr,
                                    nullptr, &startup, &process);
    if (result.started) break;
    result.errors += " " + std::to_string(GetLastError());
  }
  CloseHandle(output);
  if (!result.started) return result;
  if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0)
    TerminateProcess(process.hProcess, 1);
  GetExitCodeProcess(process.hProcess, &result.exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  FILE *file = _wfopen(outputPath.c_str(), L"rb");
  if (file != nullptr) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) result.output.append(buffer, n);
    std::fclose(file);
  }
  return result;
}

// Writes a settings file as `directory` would have it, by the long form.
bool WriteDecoySettings(const std::wstring &directory) {
  const std::wstring path = SettingsFileBelow(directory);
  if (!CreateLongDirectories(path.substr(0, path.find_last_of(L'\\') + 1))) return false;
  const std::string text =
      "[OpenGLIntegration]\r\nDiagnosticHeartbeatFrames=60\r\nDiagnosticOverlay=1\r\n"
      "BackendProbeOverlay=1\r\nRequireDedicatedGpuForBackendProbe=0\r\nModernBackend=0\r\n"
      "ModernBackendMaxVertices=4096\r\nCapabilityLog=0\r\n";
  HANDLE file = CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == text.size();
}

// Copies this program and the library to a path of `length` characters and
// runs the child test there. When the platform cannot start it, *notStarted
// holds the errors of the attempts.
void ExpectCopyUsesTheFallbackValues(size_t length, std::string *notStarted) {
  const std::wstring folder = FolderForPathLength(length);
  const std::wstring exe = folder + kChildName;
  ASSERT_EQ(exe.size(), length);
  ASSERT_TRUE(CreateLongDirectories(folder)) << "error " << GetLastError();
  wchar_t self[MAX_PATH * 4] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  ASSERT_TRUE(CopyFileW(self, Long(exe).c_str(), FALSE)) << "error " << GetLastError();
  ASSERT_TRUE(CopyFileW((ExecutableDirectory() + L"KelvaneOpenGL.dll").c_str(),
                        Long(folder + L"KelvaneOpenGL.dll").c_str(), FALSE))
      << "error " << GetLastError();
  ASSERT_TRUE(WriteDecoySettings(folder)) << "error " << GetLastError();

  const ChildResult child = RunChild(exe);
  if (!child.started) {
    *notStarted = "CreateProcessW errors" + child.errors;
    return;
  }
  std::printf("--- the copy at %zu characters ---\n%s--- end ---\n", length, child.output.c_str());
  EXPECT_EQ(child.exitCode, 0u);
  EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos);
}

class HostileExePath : public KelvaneGlTest {};

TEST_F(HostileExePath, CopyAt259CharactersUsesTheFallbackValues) {
  // The path fits the companion's buffer, the settings path below it does not.
  std::string notStarted;
  ASSERT_NO_FATAL_FAILURE(ExpectCopyUsesTheFallbackValues(259, &notStarted));
  EXPECT_EQ(notStarted, "");
}

// A path of 260 characters or more does not fit the companion's buffer at all.
class HostileExePathBeyondLimit : public KelvaneGlTest,
                                  public ::testing::WithParamInterface<size_t> {};

TEST_P(HostileExePathBeyondLimit, CopyUsesTheFallbackValues) {
  std::string notStarted;
  ASSERT_NO_FATAL_FAILURE(ExpectCopyUsesTheFallbackValues(GetParam(), &notStarted));
  if (!notStarted.empty())
    GTEST_SKIP() << "the platform starts no program at a path of " << GetParam()
                 << " characters, by its name, its \\\\?\\ form or the command line alone ("
                 << notStarted << "); the native tests cover the companion's fallback for it";
}

INSTANTIATE_TEST_SUITE_P(Lengths, HostileExePathBeyondLimit, ::testing::Values(260, 300),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                           return "Characters" + std::to_string(info.param);
                         });

// Run only in the copy, by the test above.
TEST_F(HostileExePath, DISABLED_ChildUsesTheFallbackValues) {
  wchar_t path[MAX_PATH * 4] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  std::printf("GetModuleFileNameW answers %lu characters; with 260 wide characters of room: %lu\n",
              static_cast<unsigned long>(length),
              static_cast<unsigned long>(GetModuleFileNameW(nullptr, path, 260)));
  InitializeOrFail();
  ExpectCompanionUses(kv(), FallbackSettings());
}

}  // namespace
}  // namespace kvtest
