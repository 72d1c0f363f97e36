// Settings files a user or a broken tool might leave behind, read by the
// real profile reader of the platform: random bytes, megabytes of other
// sections, UTF-16 and UTF-8 with byte-order marks, numbers the reader may
// take apart in its own way, empty values, duplicate keys and sections. The
// companion must not crash and must use exactly what the reader answers,
// clamped as documented; the reader's own answers are printed.
#include <windows.h>

#include <cstdio>
#include <random>
#include <string>

#include "companion_settings_view.h"
#include "host_test.h"

namespace kvtest {
namespace {

std::string Utf16Le(const std::string &ascii, bool bom) {
  std::string bytes = bom ? std::string("\xFF\xFE", 2) : std::string();
  for (char c : ascii) {
    bytes.push_back(c);
    bytes.push_back('\0');
  }
  return bytes;
}

std::string RandomBytes(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(count, '\0');
  for (char &c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// A section with the five keys the companion's behaviour shows, one value each.
std::string Section(const std::string &value) {
  return "[OpenGLIntegration]\r\nDiagnosticHeartbeatFrames=" + value +
         "\r\nModernBackendMaxVertices=" + value + "\r\nCapabilityLog=" + value +
         "\r\nDiagnosticOverlay=" + value + "\r\nModernBackend=" + value + "\r\n";
}

const std::string kUsualSection =
    "[OpenGLIntegration]\r\nDiagnosticHeartbeatFrames=90\r\nModernBackendMaxVertices=5000\r\n"
    "CapabilityLog=0\r\nDiagnosticOverlay=1\r\n";

std::string SeveralMegabytes() {
  std::string text;
  for (int i = 0; text.size() < 4 * 1024 * 1024; ++i)
    text += "[Other" + std::to_string(i) + "]\r\nKey=" + std::string(200, 'x') +
            "\r\n; DiagnosticHeartbeatFrames=61\r\n";
  return text + kUsualSection;
}

struct HostileFile {
  const char *name;
  std::string (*bytes)();
};

const HostileFile kHostileFiles[] = {
    {"Empty", [] { return std::string(); }},
    {"RandomBytes", [] { return RandomBytes(64 * 1024, 7); }},
    {"RandomBytesThenSection", [] { return RandomBytes(64 * 1024, 11) + "\r\n" + kUsualSection; }},
    {"SeveralMegabytes", SeveralMegabytes},
    {"Utf16WithBom", [] { return Utf16Le(kUsualSection, true); }},
    {"Utf16WithoutBom", [] { return Utf16Le(kUsualSection, false); }},
    {"Utf8WithBom", [] { return "\xEF\xBB\xBF" + kUsualSection; }},
    {"NulBytesInside", [] { return std::string("\0\0\0\r\n", 5) + kUsualSection; }},
    {"MinusOne", [] { return Section("-1"); }},
    {"HexMaxInt", [] { return Section("0x7fffffff"); }},
    {"BeyondUint32", [] { return Section("99999999999"); }},
    {"SpacedTwelve", [] { return Section("  12  "); }},
    {"Exponent", [] { return Section("1e9"); }},
    {"EmptyValues", [] { return Section(""); }},
    {"DuplicateKeys",
     [] {
       return std::string("[OpenGLIntegration]\r\nDiagnosticHeartbeatFrames=90\r\n"
                          "DiagnosticHeartbeatFrames=150\r\nModernBackendMaxVertices=5000\r\n"
                          "ModernBackendMaxVertices=9000\r\nCapabilityLog=0\r\nCapabilityLog=1\r\n");
     }},
    {"DuplicateSections",
     [] {
       return kUsualSection + "[Other]\r\nKey=1\r\n[OpenGLIntegration]\r\n"
                              "DiagnosticHeartbeatFrames=150\r\nModernBackend=0\r\n";
     }},
    {"OtherCaseAndSpaces",
     [] {
       return std::string("  [openglintegration]  \r\n  diagnosticheartbeatframes = 75  \r\n"
                          "MODERNBACKENDMAXVERTICES\t=\t6000\r\n");
     }},
    {"LoneCarriageReturns",
     [] { return std::string("[OpenGLIntegration]\rDiagnosticHeartbeatFrames=90\rCapabilityLog=0\r"); }},
    {"NoLineEnd", [] { return std::string("[OpenGLIntegration]\nDiagnosticHeartbeatFrames=120"); }},
};

class HostileSettings : public KelvaneGlTest, public ::testing::WithParamInterface<HostileFile> {};

TEST_P(HostileSettings, CompanionUsesTheReadersAnswersClamped) {
  const std::string bytes = GetParam().bytes();
  const std::wstring path = SettingsFilePath();
  ASSERT_TRUE(WriteSettingsFile({}));  // creates the folders
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  ASSERT_TRUE(ok && written == bytes.size());

  std::printf("%s: %zu bytes\n", GetParam().name, bytes.size());
  const SettingsInUse expected = SettingsFromPlatformReader(path);
  InitializeOrFail();
  ExpectCompanionUses(kv(), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileSettings, ::testing::ValuesIn(kHostileFiles),
                         [](const ::testing::TestParamInfo<HostileFile> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kvtest
