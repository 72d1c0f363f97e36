// The settings file: where it is looked for, the keys with their defaults,
// the clamps, the fallback when the executable's directory is unusable, and
// the once-per-second throttle across the tick counter's wrap.
#include <wchar.h>

#include <iterator>
#include <string>
#include <vector>

#include "native_fixture.h"
#include "settings/settings.h"

namespace {

using kv::g_settings;
using kv::RefreshSettings;

const std::wstring kSuffix = L"Data\\Custom\\Kelvane\\ConfigUserAdvanced\\KVAdvanced.ini";

class SettingsTest : public NativeTest {
 protected:
  // Values unlike the defaults and the fallback, so that a field a read
  // forgets to write, or writes when it should not, shows.
  static void SetUnusualValues() {
    g_settings.DiagnosticOverlay = true;
    g_settings.CapabilityLog = false;
    g_settings.BackendProbeOverlay = true;
    g_settings.RequireDedicatedGpuForBackendProbe = false;
    g_settings.ModernBackend = false;
    g_settings.RequireOpenGL33 = false;
    g_settings.ModernBackendMaxVertices = 5000;
    g_settings.DiagnosticHeartbeatFrames = 77;
    g_settings.GpuDebugAnnotations = true;
  }
  static size_t Reads() { return standin::ProfileReads().size(); }
  static constexpr size_t kKeyCount = 9;  // profile reads of one complete read

  // An unforced refresh at tick; true when the throttle let it look for the
  // file (whether the keys are read then depends on the file, see below).
  static bool RefreshAt(DWORD tick) {
    standin::ClearCalls();
    standin::SetTick(tick);
    RefreshSettings(false);
    return !CallsStartingWith("GetModuleFileNameW").empty();
  }

  // An unforced refresh once the throttle allows; true when it read the keys.
  static bool ReadsKeysOnNextRefresh() {
    size_t before = Reads();
    standin::SetTick(g_settings.nextRefreshTick);
    RefreshSettings(false);
    return Reads() > before;
  }

  static constexpr uint64_t kSecond = 10000000;  // in 100 ns units
  static constexpr uint64_t kNow = 134000000000000000ull;
};

TEST_F(SettingsTest, MissingKeysReadInOrderWithTheirDefaults) {
  SetUnusualValues();
  RefreshSettings(true);

  struct Expected {
    const wchar_t *key;
    INT defaultValue;
  };
  const Expected expected[] = {
      {L"DiagnosticOverlay", 0},
      {L"CapabilityLog", 1},
      {L"BackendProbeOverlay", 0},
      {L"RequireDedicatedGpuForBackendProbe", 1},
      {L"ModernBackend", 1},
      {L"RequireOpenGL33", 1},
      {L"ModernBackendMaxVertices", 32768},
      {L"DiagnosticHeartbeatFrames", 0},
      {L"GpuDebugAnnotations", 0},
  };
  const std::vector<standin::ProfileRead> &reads = standin::ProfileReads();
  ASSERT_EQ(reads.size(), std::size(expected));
  for (size_t i = 0; i < reads.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reads[i].section, L"OpenGLIntegration");
    EXPECT_EQ(reads[i].key, expected[i].key);
    EXPECT_EQ(reads[i].defaultValue, expected[i].defaultValue);
  }

  EXPECT_FALSE(g_settings.DiagnosticOverlay);
  EXPECT_TRUE(g_settings.CapabilityLog);
  EXPECT_FALSE(g_settings.BackendProbeOverlay);
  EXPECT_TRUE(g_settings.RequireDedicatedGpuForBackendProbe);
  EXPECT_TRUE(g_settings.ModernBackend);
  EXPECT_TRUE(g_settings.RequireOpenGL33);
  EXPECT_EQ(g_settings.ModernBackendMaxVertices, 32768u);
  EXPECT_EQ(g_settings.DiagnosticHeartbeatFrames, 0);  // no key: heartbeat off, not 300
  EXPECT_FALSE(g_settings.GpuDebugAnnotations);
}

TEST_F(SettingsTest, FileIsLookedForBelowTheExecutableDirectory) {
  struct Case {
    const wchar_t *executable;
    const wchar_t *directory;
  };
  const Case cases[] = {
      {L"C:\\Games\\Host\\host.exe", L"C:\\Games\\Host\\"},
      {L"C:/Games/Host/host.exe", L"C:/Games/Host/"},
      {L"C:\\Games/Host\\bin/host.exe", L"C:\\Games/Host\\bin/"},  // the nearest separator
      {L"C:/Games\\host.exe", L"C:/Games\\"},
      {L"\\host.exe", L"\\"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.executable, c.executable + wcslen(c.executable)));
    SetUp();
    standin::SetModulePath(c.executable);
    RefreshSettings(true);
    EXPECT_EQ(CallsStartingWith("GetModuleFileNameW"),
              std::vector<std::string>{"GetModuleFileNameW(0,260)"});
    ASSERT_EQ(Reads(), kKeyCount);
    for (const standin::ProfileRead &read : standin::ProfileReads())
      EXPECT_EQ(read.path, std::wstring(c.directory) + kSuffix);
  }
}

TEST_F(SettingsTest, BooleansAreTrueForAnyNonZeroValue) {
  struct Key {
    const wchar_t *name;
    bool kv::CompanionSettings::*field;
  };
  const Key keys[] = {
      {L"DiagnosticOverlay", &kv::CompanionSettings::DiagnosticOverlay},
      {L"CapabilityLog", &kv::CompanionSettings::CapabilityLog},
      {L"BackendProbeOverlay", &kv::CompanionSettings::BackendProbeOverlay},
      {L"RequireDedicatedGpuForBackendProbe",
       &kv::CompanionSettings::RequireDedicatedGpuForBackendProbe},
      {L"ModernBackend", &kv::CompanionSettings::ModernBackend},
      {L"RequireOpenGL33", &kv::CompanionSettings::RequireOpenGL33},
      {L"GpuDebugAnnotations", &kv::CompanionSettings::GpuDebugAnnotations},
  };
  const struct {
    UINT value;
    bool expected;
  } values[] = {{0, false}, {1, true}, {2, true}, {0xFFFFFFFFu, true}};

  for (const Key &key : keys) {
    for (const auto &v : values) {
      SCOPED_TRACE(std::string(key.name, key.name + wcslen(key.name)) + "=" +
                   std::to_string(v.value));
      standin::SetProfileValue(key.name, v.value);
      g_settings.*key.field = !v.expected;
      RefreshSettings(true);
      EXPECT_EQ(g_settings.*key.field, v.expected);
    }
  }
}

TEST_F(SettingsTest, NumbersAreClampedAsUnsigned) {
  const struct {
    UINT value;
    uint32_t expected;
  } maxVertices[] = {{0, 4096},          {100, 4096},        {4095, 4096},
                     {4096, 4096},       {65536, 65536},     {131072, 131072},
                     {131073, 131072},   {0xFFFFFFFFu, 131072}};
  for (const auto &c : maxVertices) {
    SCOPED_TRACE(c.value);
    standin::SetProfileValue(L"ModernBackendMaxVertices", c.value);
    RefreshSettings(true);
    EXPECT_EQ(g_settings.ModernBackendMaxVertices, c.expected);
  }

  const struct {
    UINT value;
    int32_t expected;
  } heartbeat[] = {{0, 0},       {1, 60},       {59, 60},      {60, 60},
                   {61, 61},     {3600, 3600},  {3601, 3600},  {0xFFFFFFFFu, 3600}};
  for (const auto &c : heartbeat) {
    SCOPED_TRACE(c.value);
    standin::SetProfileValue(L"DiagnosticHeartbeatFrames", c.value);
    RefreshSettings(true);
    EXPECT_EQ(g_settings.DiagnosticHeartbeatFrames, c.expected);
  }
}

TEST_F(SettingsTest, UnforcedReadsComeOncePerSecond) {
  const DWORD t = 100000;
  EXPECT_TRUE(RefreshAt(t));
  EXPECT_EQ(g_settings.nextRefreshTick, t + 1000);

  for (DWORD tick : {t, t + 1, t + 999}) {
    SCOPED_TRACE(tick);
    standin::ClearCalls();
    EXPECT_FALSE(RefreshAt(tick));
    // Only the tick is taken: no path is asked for before the read is due.
    EXPECT_EQ(standin::Calls(), std::vector<std::string>{"GetTickCount()"});
  }
  EXPECT_TRUE(RefreshAt(t + 1000));
  EXPECT_EQ(g_settings.nextRefreshTick, t + 2000);
}

TEST_F(SettingsTest, ForcedReadRestartsTheThrottle) {
  const DWORD t = 100000;
  EXPECT_TRUE(RefreshAt(t));

  standin::SetTick(t + 500);
  size_t before = Reads();
  RefreshSettings(true);
  EXPECT_EQ(Reads(), before + kKeyCount);  // also when the file is as it was
  EXPECT_EQ(g_settings.nextRefreshTick, t + 1500);

  EXPECT_FALSE(RefreshAt(t + 1000));
  EXPECT_FALSE(RefreshAt(t + 1499));
  EXPECT_TRUE(RefreshAt(t + 1500));
}

TEST_F(SettingsTest, ThrottleHoldsAcrossTheTickWrap) {
  standin::SetTick(0xFFFFFE00u);  // 512 ticks before the wrap
  RefreshSettings(true);
  EXPECT_EQ(g_settings.nextRefreshTick, 488u);

  for (DWORD tick : {0xFFFFFE01u, 0xFFFFFFFFu, 0u, 256u, 487u}) {
    SCOPED_TRACE(tick);
    EXPECT_FALSE(RefreshAt(tick));
  }
  EXPECT_TRUE(RefreshAt(488));
}

TEST_F(SettingsTest, UnusableExecutableDirectoryFallsBack) {
  const std::wstring longDirectory = L"C:\\" + std::wstring(203, L'd') + L"\\";  // 207 chars
  struct Case {
    const char *name;
    std::wstring executable;
    bool overrideAnswer;
    DWORD answer;
  };
  const Case cases[] = {
      {"path unavailable", L"C:\\Games\\Host\\host.exe", true, 0},
      {"answer of 260", L"C:\\Games\\Host\\host.exe", true, 260},
      {"path of 260 characters", L"C:\\" + std::wstring(257, L'h'), false, 0},
      {"path of 300 characters", L"C:\\" + std::wstring(297, L'h'), false, 0},
      {"no separator", L"host.exe", false, 0},
      {"settings path longer than 259", longDirectory + L"host.exe", false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    standin::SetModulePath(c.executable);
    if (c.overrideAnswer) standin::SetModulePathAnswer(c.answer);
    SetUnusualValues();
    standin::SetTick(5000);
    RefreshSettings(true);

    EXPECT_EQ(Reads(), 0u);
    EXPECT_FALSE(g_settings.DiagnosticOverlay);
    EXPECT_FALSE(g_settings.CapabilityLog);  // kept
    EXPECT_FALSE(g_settings.BackendProbeOverlay);
    EXPECT_FALSE(g_settings.RequireDedicatedGpuForBackendProbe);  // kept
    EXPECT_TRUE(g_settings.ModernBackend);
    EXPECT_TRUE(g_settings.RequireOpenGL33);
    EXPECT_EQ(g_settings.ModernBackendMaxVertices, 32768u);
    EXPECT_EQ(g_settings.DiagnosticHeartbeatFrames, 300);
    EXPECT_FALSE(g_settings.GpuDebugAnnotations);
    EXPECT_EQ(g_settings.nextRefreshTick, 6000u);  // the throttle runs on after a fallback
  }
}

TEST_F(SettingsTest, PathsThatJustFitAreRead) {
  const std::wstring directory206 = L"C:\\" + std::wstring(202, L'd') + L"\\";
  struct Case {
    const char *name;
    std::wstring executable;
    std::wstring settingsPath;
  };
  const Case cases[] = {
      {"executable path of 259 characters", L"C:\\" + std::wstring(256, L'h'),
       L"C:\\" + kSuffix},
      {"settings path of 259 characters", directory206 + L"host.exe", directory206 + kSuffix},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    standin::SetModulePath(c.executable);
    RefreshSettings(true);
    ASSERT_EQ(Reads(), kKeyCount);
    EXPECT_EQ(standin::ProfileReads()[0].path, c.settingsPath);
  }
}

// A file that is as it was at the last complete read (same existence, size
// and last-write time) gives the same answers, so its keys are not read again.
TEST_F(SettingsTest, OnlyAChangedFileIsReadAgain) {
  struct Case {
    const char *name;
    bool exists;
    uint64_t size;
    uint64_t lastWrite;
    bool reads;
  };
  const uint64_t written = kNow - 60 * kSecond;
  const Case cases[] = {
      {"unchanged", true, 200, written, false},
      {"other size", true, 201, written, true},
      {"other last-write time", true, 200, written + 1, true},
      {"older last-write time", true, 200, written - kSecond, true},
      {"removed", false, 0, 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    standin::SetSettingsFile(true, 200, written);
    RefreshSettings(true);
    standin::SetProfileValue(L"DiagnosticHeartbeatFrames", 120);
    standin::SetSettingsFile(c.exists, c.size, c.lastWrite);
    EXPECT_EQ(ReadsKeysOnNextRefresh(), c.reads);
    EXPECT_EQ(g_settings.DiagnosticHeartbeatFrames, c.reads ? 120 : 0);
  }
}

TEST_F(SettingsTest, MissingFileIsReadAgainOnceItAppears) {
  RefreshSettings(true);
  EXPECT_FALSE(ReadsKeysOnNextRefresh());  // still missing: the defaults stand
  standin::SetSettingsFile(true, 10, kNow - 60 * kSecond);
  EXPECT_TRUE(ReadsKeysOnNextRefresh());
}

// A file whose folder is gone (renamed with the file in it) answers "path not
// found" rather than "file not found": it counts as missing, so the read of
// the defaults stands until the folder is back.
TEST_F(SettingsTest, FileWithoutItsFolderCountsAsMissing) {
  standin::SetProfileValue(L"DiagnosticHeartbeatFrames", 120);
  standin::SetSettingsFile(true, 200, kNow - 60 * kSecond);
  RefreshSettings(true);
  standin::SetSettingsFolderMissing(true);
  EXPECT_TRUE(ReadsKeysOnNextRefresh());
  EXPECT_EQ(g_settings.DiagnosticHeartbeatFrames, 0) << "the profile reader's defaults";
  EXPECT_FALSE(ReadsKeysOnNextRefresh()) << "the read of a missing file stands";

  standin::SetSettingsFolderMissing(false);
  EXPECT_TRUE(ReadsKeysOnNextRefresh());
  EXPECT_EQ(g_settings.DiagnosticHeartbeatFrames, 120);
  EXPECT_FALSE(ReadsKeysOnNextRefresh());
}

// A write within the file system's time resolution after a read could keep
// the last-write time, so a recently written file is read every time until
// its last write lies three seconds back.
TEST_F(SettingsTest, RecentlyWrittenFileIsReadUntilItSettles) {
  standin::SetSettingsFile(true, 200, kNow - kSecond);
  standin::SetSystemTime(kNow);
  RefreshSettings(true);
  EXPECT_TRUE(ReadsKeysOnNextRefresh());
  standin::SetSystemTime(kNow + kSecond);
  EXPECT_TRUE(ReadsKeysOnNextRefresh());
  standin::SetSystemTime(kNow + 2 * kSecond);  // three seconds after the write
  EXPECT_TRUE(ReadsKeysOnNextRefresh());       // this read may stand for later ones
  EXPECT_FALSE(ReadsKeysOnNextRefresh());

  standin::SetSettingsFile(true, 200, kNow + 10 * kSecond);  // a clock running behind
  EXPECT_TRUE(ReadsKeysOnNextRefresh());
  EXPECT_TRUE(ReadsKeysOnNextRefresh());
}

// A file held exclusively by someone else (an editor saving it) cannot be
// opened, and the profile reader then answers the defaults. Such a read never
// stands, whether the file was locked from the first open or only from the
// reads on: every refresh reads it again until it can be opened, and then
// the file's own values come back although its stamp did not change since.
// The same holds for a file whose access is refused, which cannot even be
// stamped by path.
TEST_F(SettingsTest, ReadDuringWhichTheFileWasUnreadableIsReadAgain) {
  const struct {
    const char *name;
    int opensBeforeLock;
    bool denied;
  } cases[] = {{"locked before the read", 0, false},
               {"locked during the read", 1, false},
               {"access refused", 0, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    standin::SetProfileValue(L"DiagnosticHeartbeatFrames", 120);
    standin::SetSettingsFile(true, 200, kNow - 60 * kSecond);
    RefreshSettings(true);
    ASSERT_EQ(g_settings.DiagnosticHeartbeatFrames, 120);

    standin::SetProfileValue(L"DiagnosticHeartbeatFrames", 150);  // saved, and held meanwhile
    if (c.denied)
      standin::SetSettingsFileDenied(true);
    else
      standin::LockSettingsFile(true, c.opensBeforeLock);
    EXPECT_TRUE(ReadsKeysOnNextRefresh());
    EXPECT_EQ(g_settings.DiagnosticHeartbeatFrames, 0) << "the profile reader's defaults";
    EXPECT_TRUE(ReadsKeysOnNextRefresh()) << "a read may not stand on an unreadable file";

    standin::LockSettingsFile(false);
    standin::SetSettingsFileDenied(false);
    EXPECT_TRUE(ReadsKeysOnNextRefresh());
    EXPECT_EQ(g_settings.DiagnosticHeartbeatFrames, 150);
    EXPECT_FALSE(ReadsKeysOnNextRefresh());
  }
}

// A read stands only on two stamps of the open file that agree. One whose
// time or size the handle does not give, or a file another program writes
// while the keys are read (here keeping the keys, moving only its size or
// time), is read again at the next check, which stands once the stamps agree.
TEST_F(SettingsTest, ReadWithoutTwoAgreeingStampsIsReadAgain) {
  const uint64_t written = kNow - 60 * kSecond;
  const struct {
    const char *name;
    bool timeFails;
    bool sizeFails;
    int changeAfterReads;  // 0: no write during the read
    uint64_t changedSize;
  } cases[] = {{"time query fails", true, false, 0, 0},
               {"size query fails", false, true, 0, 0},
               {"resized after the first key", false, false, 1, 300},
               {"time moved after the last key", false, false, 8, 200}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    standin::SetProfileValue(L"DiagnosticHeartbeatFrames", 120);
    standin::SetSettingsFile(true, 200, written);
    RefreshSettings(true);
    ASSERT_FALSE(ReadsKeysOnNextRefresh());

    standin::SetProfileValue(L"DiagnosticHeartbeatFrames", 150);
    standin::SetSettingsFileQueryFails(c.timeFails, c.sizeFails);
    if (c.changeAfterReads != 0)
      standin::ChangeSettingsFileDuringRead(c.changeAfterReads, c.changedSize, written + kSecond);
    EXPECT_TRUE(ReadsKeysOnNextRefresh());
    EXPECT_EQ(g_settings.DiagnosticHeartbeatFrames, 150) << "the keys were read all the same";
    // Asked directly: the next check by path sees the edit above either way.
    EXPECT_FALSE(g_settings.lastReadStands);
    EXPECT_TRUE(ReadsKeysOnNextRefresh()) << "a read between differing stamps may not stand";

    standin::SetSettingsFileQueryFails(false, false);
    if (c.timeFails || c.sizeFails) EXPECT_TRUE(ReadsKeysOnNextRefresh());
    EXPECT_FALSE(ReadsKeysOnNextRefresh());
    EXPECT_EQ(g_settings.DiagnosticHeartbeatFrames, 150);
  }
}

// A read stamps the file opened for reading as the profile reader opens it,
// with full sharing so that no editor is kept from it, from the handle's time
// and size, and closes it again. The once-a-second check of an unchanged
// file asks only for its attributes by path.
TEST_F(SettingsTest, StampOpensTheFileSharedAndClosesIt) {
  standin::SetSettingsFile(true, 200, kNow - 60 * kSecond);
  standin::ClearCalls();
  RefreshSettings(true);
  EXPECT_EQ(CallsStartingWith("CreateFileW("),
            std::vector<std::string>(
                2, "CreateFileW(C:\\Games\\Host\\Data\\Custom\\Kelvane\\ConfigUserAdvanced\\"
                   "KVAdvanced.ini,0x80000000,7,3,0x80)"));
  EXPECT_EQ(CallsStartingWith("CloseHandle(").size(), 2u);
  EXPECT_EQ(CallsStartingWith("GetFileTime(").size(), 2u);
  EXPECT_EQ(CallsStartingWith("GetFileSizeEx(").size(), 2u);

  standin::ClearCalls();
  EXPECT_FALSE(ReadsKeysOnNextRefresh());
  EXPECT_EQ(CallsStartingWith("GetFileAttributesExW(").size(), 1u) << "an unchanged file";
  EXPECT_TRUE(CallsStartingWith("CreateFileW(").empty()) << "an unchanged file is not opened";
}

// The attributes of a symbolic link describe the link, which stays as it was
// when the target is edited: for a link the check opens the file, and so
// sees the target's new time.
TEST_F(SettingsTest, EditOfALinksTargetIsReadAgain) {
  standin::SetSettingsFile(true, 200, kNow - 60 * kSecond);
  standin::SetSettingsFileIsLink(true);
  RefreshSettings(true);
  EXPECT_FALSE(ReadsKeysOnNextRefresh());
  standin::SetSettingsFile(true, 200, kNow - 30 * kSecond);
  EXPECT_TRUE(ReadsKeysOnNextRefresh());
  EXPECT_FALSE(ReadsKeysOnNextRefresh());
}

// A brief exclusive hold on the file (an editor or a backup tool) during the
// check of an unchanged file: a plain file's attributes are read by path all
// the same, a link's target cannot be opened. Either way the values stay and
// no key is read; a link's edit made meanwhile is read once the hold ends.
TEST_F(SettingsTest, HoldOnAnUnchangedFileDuringTheCheckKeepsItsValues) {
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "symbolic link" : "plain file");
    SetUp();
    standin::SetSettingsFileIsLink(link);
    standin::SetProfileValue(L"DiagnosticHeartbeatFrames", 120);
    standin::SetSettingsFile(true, 200, kNow - 60 * kSecond);
    RefreshSettings(true);
    ASSERT_TRUE(g_settings.lastReadStands);

    standin::LockSettingsFile(true);
    for (int check = 0; check < 3; ++check) {
      EXPECT_FALSE(ReadsKeysOnNextRefresh()) << "check " << check;
      EXPECT_EQ(g_settings.DiagnosticHeartbeatFrames, 120) << "check " << check;
    }
    standin::LockSettingsFile(false);
    EXPECT_FALSE(ReadsKeysOnNextRefresh());
    EXPECT_EQ(g_settings.DiagnosticHeartbeatFrames, 120);
  }

  standin::LockSettingsFile(true);
  standin::SetProfileValue(L"DiagnosticHeartbeatFrames", 150);  // the link's target, saved
  standin::SetSettingsFile(true, 200, kNow - 30 * kSecond);
  EXPECT_FALSE(ReadsKeysOnNextRefresh()) << "the target cannot be stamped while held";
  EXPECT_EQ(g_settings.DiagnosticHeartbeatFrames, 120);
  standin::LockSettingsFile(false);
  EXPECT_TRUE(ReadsKeysOnNextRefresh());
  EXPECT_EQ(g_settings.DiagnosticHeartbeatFrames, 150);
}

// A folder where the file should be gives the profile reader's defaults,
// like a missing file, and the read stands: the checks after it ask for the
// attributes (and, through a link, open it) but read no key, until a file
// takes the folder's place.
TEST_F(SettingsTest, FolderAtThePathCountsAsAMissingFile) {
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "link to a folder" : "folder");
    SetUp();
    standin::SetSettingsFileIsLink(link);
    standin::SetSettingsPathIsFolder(true);
    SetUnusualValues();
    RefreshSettings(true);
    EXPECT_EQ(Reads(), kKeyCount);
    EXPECT_EQ(g_settings.DiagnosticHeartbeatFrames, 0) << "the profile reader's defaults";
    EXPECT_TRUE(g_settings.lastReadStands);

    for (int check = 0; check < 3; ++check) {
      standin::ClearCalls();
      EXPECT_FALSE(ReadsKeysOnNextRefresh()) << "check " << check;
      EXPECT_EQ(CallsStartingWith("CreateFileW(").size(), link ? 1u : 0u);
    }

    standin::SetSettingsPathIsFolder(false);
    standin::SetProfileValue(L"DiagnosticHeartbeatFrames", 120);
    EXPECT_TRUE(ReadsKeysOnNextRefresh());
    EXPECT_EQ(g_settings.DiagnosticHeartbeatFrames, 120);
    EXPECT_FALSE(ReadsKeysOnNextRefresh());
  }
}

// A file that opens but whose handle never answers its time or size cannot
// be known unchanged. Its keys are read all the same, at the first check and
// then after waits that double up to 64 s; an edit shows at the next read,
// and once the file can be stamped again it is checked every second. One
// stamped read ends the doubling: a file that loses its stamp again starts
// over at 2 s.
TEST_F(SettingsTest, FileThatCannotBeStampedIsReadAfterDoublingWaits) {
  for (bool time : {true, false}) {
    SCOPED_TRACE(time ? "time query fails" : "size query fails");
    SetUp();
    standin::SetProfileValue(L"DiagnosticHeartbeatFrames", 120);
    standin::SetSettingsFile(true, 200, kNow - 60 * kSecond);
    standin::SetSettingsFileQueryFails(time, !time);
    DWORD tick = 100000;
    standin::SetTick(tick);
    RefreshSettings(true);
    EXPECT_EQ(g_settings.DiagnosticHeartbeatFrames, 120);

    for (DWORD wait : {2000u, 4000u, 8000u, 16000u, 32000u, 64000u, 64000u}) {
      SCOPED_TRACE(wait);
      EXPECT_EQ(g_settings.nextRefreshTick, tick + wait);
      EXPECT_FALSE(RefreshAt(tick + wait - 1));
      standin::SetProfileValue(L"DiagnosticHeartbeatFrames", 60 + wait / 1000);
      const size_t before = Reads();
      tick += wait;
      EXPECT_TRUE(RefreshAt(tick));
      EXPECT_EQ(Reads(), before + kKeyCount);
      EXPECT_EQ(g_settings.DiagnosticHeartbeatFrames, static_cast<int32_t>(60 + wait / 1000));
    }

    standin::SetSettingsFileQueryFails(false, false);
    EXPECT_TRUE(ReadsKeysOnNextRefresh());
    EXPECT_TRUE(g_settings.lastReadStands);
    const DWORD due = g_settings.nextRefreshTick;
    EXPECT_FALSE(ReadsKeysOnNextRefresh());
    EXPECT_EQ(g_settings.nextRefreshTick, due + 1000) << "checked every second again";

    standin::SetSettingsFileQueryFails(time, !time);
    standin::SetProfileValue(L"DiagnosticHeartbeatFrames", 90);
    tick = g_settings.nextRefreshTick;
    EXPECT_TRUE(ReadsKeysOnNextRefresh());
    EXPECT_EQ(g_settings.DiagnosticHeartbeatFrames, 90);
    EXPECT_EQ(g_settings.nextRefreshTick, tick + 2000) << "the doubling starts over";
  }
}

TEST_F(SettingsTest, FallbackIsNotTakenForTheFile) {
  standin::SetSettingsFile(true, 200, kNow - 60 * kSecond);
  RefreshSettings(true);
  standin::SetModulePath(L"host.exe");  // no separator: the fallback values
  EXPECT_FALSE(ReadsKeysOnNextRefresh());
  EXPECT_EQ(g_settings.DiagnosticHeartbeatFrames, 300);

  standin::SetModulePath(L"C:\\Games\\Host\\host.exe");
  EXPECT_TRUE(ReadsKeysOnNextRefresh());  // the same file, but the values in force are not its
  EXPECT_EQ(g_settings.DiagnosticHeartbeatFrames, 0);
}

}  // namespace
