// The settings file as the library reads it through the real profile reader
// of the platform, observed through behaviour: heartbeat lines, which batch
// sizes are drawn, the modern-backend and capability-line switches, re-reading
// while frames run, and the file's place below the executable (not the DLL).
#include <GL/gl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host_test.h"
#include "lifecycle_lines.h"

#ifndef GL_MAX_TEXTURE_UNITS
// Needed for the texture unit query below, as the platform's header covers OpenGL 1.1 only.
#define GL_MAX_TEXTURE_UNITS 0x84E2
#endif

namespace kvtest {
namespace {

const Rgba kBlue = {0, 0, 255, 255};

// Writes `name=value`, or removes the file when value is null.
void UseSetting(const char *name, const char *value) {
  // Null and "" are different cases: null leaves no file at all, "" writes the key with nothing
  // after the equals sign.
  if (value == nullptr) {
    RemoveSettingsFile();
  } else {
    // A failed ASSERT returns from this helper only, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop their own test as well.
    ASSERT_TRUE(WriteSettingsFile({{name, value}})) << Narrow(SettingsFilePath());
  }
}

// HeartbeatLine(60, 2, "gl33", 1, 3, 1) gives "frame heartbeat frames=60 route=2 backend=gl33
// modernDraws=1 vertices=3 fallbacks=1". Tests compare whole lines, so the format here must match
// the library's to the character.
std::string HeartbeatLine(int frames, int route, const char *backend, int draws, int vertices,
                          int fallbacks) {
  char line[224];
  std::snprintf(line, sizeof(line),
                "frame heartbeat frames=%d route=%d backend=%s modernDraws=%d vertices=%d fallbacks=%d",
                frames, route, backend, draws, vertices, fallbacks);
  return line;
}

// --- DiagnosticHeartbeatFrames ----------------------------------------------

struct HeartbeatCase {
  // Becomes part of the test's name, where GoogleTest takes only letters, digits and underscores;
  // hence "Fiftynine" and "MinusOne".
  const char *name;
  const char *value;  // null: no settings file
  int interval;       // 0: no heartbeat lines
};

class SettingsHeartbeat : public KelvaneGlTest, public ::testing::WithParamInterface<HeartbeatCase> {};

TEST_P(SettingsHeartbeat, LinesComeEveryClampedIntervalOfFrames) {
  const HeartbeatCase &c = GetParam();
  ASSERT_NO_FATAL_FAILURE(UseSetting("DiagnosticHeartbeatFrames", c.value));
  InitializeOrFail();
  // Past 300 frames, the value before the first read, even when there are no lines.
  const int frames = c.interval > 0 ? 2 * c.interval + 1 : 601;
  // An interval of 60 runs 121 frames and expects lines at 60 and 120; the longest, 3600, runs
  // 7201. Since the full list is compared, a line too many fails as surely as a missing one.
  RunFrames(frames, 3);
  std::vector<std::string> expected;
  if (c.interval > 0) {
    expected = {HeartbeatLine(c.interval, 3, "legacy", 0, 0, 0),
                HeartbeatLine(2 * c.interval, 3, "legacy", 0, 0, 0)};
  }
  EXPECT_EQ(LinesStartingWith(kHeartbeatLinePrefix), expected);
}

// 0 and an empty value turn the lines off, while other values are brought into 60 to 3600. "0x10"
// must not count as 0, or there would be no lines; -1 ends at the upper limit, as a huge unsigned
// number would.
const HeartbeatCase kHeartbeatCases[] = {
    {"NoFile", nullptr, 0},  {"Empty", "", 0},         {"Zero", "0", 0},
    {"One", "1", 60},        {"Fiftynine", "59", 60},  {"Sixty", "60", 60},
    {"Sixtyone", "61", 61},  {"Hex16", "0x10", 60},    {"Spaced", " 75 ", 75},
    {"Max", "3600", 3600},   {"AboveMax", "3601", 3600}, {"MinusOne", "-1", 3600},
};

INSTANTIATE_TEST_SUITE_P(Values, SettingsHeartbeat, ::testing::ValuesIn(kHeartbeatCases),
                         [](const ::testing::TestParamInfo<HeartbeatCase> &info) { return info.param.name; });

class SettingsHeartbeatCounters : public KelvaneGlTest {};

TEST_F(SettingsHeartbeatCounters, LineCarriesBackendAndBatchCounters) {
  ASSERT_TRUE(WriteSettingsFile({{"DiagnosticHeartbeatFrames", "60"}}));
  InitializeOrFail();
  const std::vector<BatchVertex> vertices = MakeRectTriangles(3, 0, 0, 20, 20, kBlue);
  KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, kWidth, kHeight);
  ASSERT_EQ(kv().DrawBatch(&batch), 1);
  // Two vertices are no whole triangle, so this batch is declined. It adds to the fallbacks but
  // not to the vertices, which is why the line says vertices=3 and not 5.
  batch.vertexCount = 2;
  ASSERT_EQ(kv().DrawBatch(&batch), 0);
  RunFrames(60, 2);
  // The backend reads "gl33" here because a batch was drawn; the tests that only run frames get
  // "legacy".
  EXPECT_EQ(LinesStartingWith(kHeartbeatLinePrefix),
            (std::vector<std::string>{HeartbeatLine(60, 2, "gl33", 1, 3, 1)}));
}

// --- ModernBackendMaxVertices -----------------------------------------------

struct MaxVerticesCase {
  const char *name;
  const char *value;  // null: no settings file
  uint32_t limit;     // the clamped setting
};

class SettingsMaxVertices : public KelvaneGlTest, public ::testing::WithParamInterface<MaxVerticesCase> {};

TEST_P(SettingsMaxVertices, LargestBatchIsTheClampedSetting) {
  const MaxVerticesCase &c = GetParam();
  ASSERT_NO_FATAL_FAILURE(UseSetting("ModernBackendMaxVertices", c.value));
  InitializeOrFail();
  // For the default limit 32768 the remainder is 2, so 32766 vertices must be drawn and 32769
  // declined. For 4098, itself a multiple of 3, a batch exactly at the limit must be drawn and
  // 4101 declined.
  const uint32_t largest = c.limit - c.limit % 3;  // batches are whole triangles
  const uint32_t tooLarge = largest + 3;

  // One-pixel triangles: the count matters here, not the fill work.
  const std::vector<BatchVertex> over = MakeRectTriangles(tooLarge, 0, 0, 1, 1, kBlue);
  const KelvaneOpenGL_BatchInfo overBatch = MakeBatchInfo(over, kWidth, kHeight);
  // The oversized batch goes first, so the next one also shows that a refusal does not keep later
  // batches from being drawn.
  EXPECT_EQ(kv().DrawBatch(&overBatch), 0) << tooLarge << " vertices";
  const std::vector<BatchVertex> fits = MakeRectTriangles(largest, 0, 0, 1, 1, kBlue);
  const KelvaneOpenGL_BatchInfo fitsBatch = MakeBatchInfo(fits, kWidth, kHeight);
  EXPECT_EQ(kv().DrawBatch(&fitsBatch), 1) << largest << " vertices";

  const KelvaneOpenGL_State state = QueryStateOrFail();
  EXPECT_EQ(state.fallbacks, 1);
  EXPECT_EQ(state.modernDraws, 1);
  // Only the drawn batch counts towards the vertices.
  EXPECT_EQ(state.vertices, static_cast<int32_t>(largest));
}

// Unlike the heartbeat setting, 0 does not switch anything off here: it is raised to the minimum
// of 4096. Values just below, at and above both ends of the range show where the clamping starts,
// and -1 again lands on the maximum.
const MaxVerticesCase kMaxVerticesCases[] = {
    {"NoFile", nullptr, 32768},   {"Zero", "0", 4096},         {"Hundred", "100", 4096},
    {"Below", "4095", 4096},      {"Min", "4096", 4096},       {"Exact4098", "4098", 4098},
    {"Exact65535", "65535", 65535}, {"Max", "131072", 131072}, {"AboveMax", "131073", 131072},
    {"MinusOne", "-1", 131072},
};

INSTANTIATE_TEST_SUITE_P(Values, SettingsMaxVertices, ::testing::ValuesIn(kMaxVerticesCases),
                         [](const ::testing::TestParamInfo<MaxVerticesCase> &info) { return info.param.name; });

// --- ModernBackend and CapabilityLog ----------------------------------------

class SettingsSwitches : public KelvaneGlTest {};

TEST_F(SettingsSwitches, ModernBackendOffDeclinesEveryBatch) {
  // A missing file means on, and so does every listed value other than 0.
  const struct {
    const char *value;
    bool drawn;
  } cases[] = {{nullptr, true}, {"0", false}, {"1", true}, {"2", true}, {"-1", true}};
  const std::vector<BatchVertex> vertices = MakeRectTriangles(6, 0, 0, 20, 20, kBlue);
  const KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, kWidth, kHeight);
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("ModernBackend=") + (c.value ? c.value : "(no file)"));
    ASSERT_NO_FATAL_FAILURE(UseSetting("ModernBackend", c.value));
    // The last check of each round counts lines, so those of earlier rounds must be gone.
    ClearCapturedLines();
    InitializeOrFail();
    EXPECT_EQ(kv().DrawBatch(&batch), c.drawn ? 1 : 0);
    // The second draw separates what is counted per batch from what happens once: modernDraws
    // reaches 2, but the "modern backend " line appears a single time.
    EXPECT_EQ(kv().DrawBatch(&batch), c.drawn ? 1 : 0);
    const KelvaneOpenGL_State state = QueryStateOrFail();
    EXPECT_EQ(state.modernDraws, c.drawn ? 2 : 0);
    EXPECT_EQ(state.fallbacks, c.drawn ? 0 : 2);
    EXPECT_EQ(state.modernActive, c.drawn ? 1u : 0u);
    EXPECT_EQ(CountLinesStartingWith("modern backend "), c.drawn ? 1u : 0u);
    // Ends the round so that the next Initialize reads the new file and starts from zero; the
    // counters are expected at 0 or 2 in each round, not added up.
    kv().Shutdown();
  }
}

TEST_F(SettingsSwitches, CapabilityLogControlsTheCapabilityLine) {
  GLint maxTexture = 0;
  GLint textureUnits = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &textureUnits);
  int major = 0;
  int minor = 0;
  // A version text starting with "4.5" gives 4 and 5, thus "yes"; "3.2" gives "no". Text that does
  // not start with a number leaves both at 0, which is also "no".
  std::sscanf(reinterpret_cast<const char *>(glGetString(GL_VERSION)), "%d.%d", &major, &minor);
  const char *gl33 = major > 3 || (major == 3 && minor >= 3) ? "yes" : "no";
  const struct {
    std::vector<SettingsKey> keys;  // empty: no settings file
    bool logged;
    // Follows the ModernBackend setting, not the context's version, which the line reports
    // separately as gl33. Empty where no line is expected, since it is not used then.
    const char *modernEnabled;
  } cases[] = {
      {{}, true, "yes"},
      {{{"CapabilityLog", "0"}}, false, ""},
      {{{"CapabilityLog", "1"}}, true, "yes"},
      {{{"CapabilityLog", "2"}}, true, "yes"},
      {{{"CapabilityLog", "-1"}}, true, "yes"},
      {{{"CapabilityLog", "1"}, {"ModernBackend", "0"}}, true, "no"},
  };
  for (const auto &c : cases) {
    std::string label = "settings:";
    for (const SettingsKey &key : c.keys) label += " " + key.name + "=" + key.value;
    SCOPED_TRACE(label);
    if (c.keys.empty()) {
      // Without this the file written by an earlier test or round would still be read.
      RemoveSettingsFile();
    } else {
      ASSERT_TRUE(WriteSettingsFile(c.keys));
    }
    ClearCapturedLines();
    InitializeOrFail();
    RunFrames(3);
    const std::vector<std::string> lines = LinesStartingWith(kCapabilityLinePrefix);
    if (!c.logged) {
      EXPECT_TRUE(lines.empty());
    } else {
      // The mask is taken from the snapshot, so the line and QueryState have to agree on it. Three
      // frames ran, and the one-element list shows that the line comes once, not per frame.
      const KelvaneOpenGL_State state = QueryStateOrFail();
      char expected[640];
      std::snprintf(expected, sizeof(expected),
                    "capabilities maxTexture=%d textureUnits=%d mask=0x%02X gl33=%s modernEnabled=%s",
                    maxTexture, textureUnits, state.capabilityMask, gl33, c.modernEnabled);
      EXPECT_EQ(lines, (std::vector<std::string>{expected}));
    }
    kv().Shutdown();
  }
}

// --- Re-reading while frames run -------------------------------------------

class SettingsReload : public KelvaneGlTest {};

TEST_F(SettingsReload, EditTakesEffectOnAFrameAboutASecondLater) {
  ASSERT_TRUE(WriteSettingsFile({{"ModernBackend", "0"}}));
  InitializeOrFail();
  // Taken after Initialize has read the file, so the time measured from here is slightly shorter
  // than the time since that read. Testing against 900 ms instead of 1000 leaves room for this and
  // for the coarse steps of the tick count.
  const DWORD initialized = GetTickCount();
  ASSERT_TRUE(WriteSettingsFile({{"ModernBackend", "1"}}));
  const std::vector<BatchVertex> vertices = MakeRectTriangles(3, 0, 0, 20, 20, kBlue);
  const KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, kWidth, kHeight);

  RunFrames(1);
  // Drawn at once but judged only if little time has passed: on a slow machine the second may
  // already be over, and then either result is right.
  const int32_t early = kv().DrawBatch(&batch);
  // The frame above may re-read only 1000 ms after Initialize's read.
  if (GetTickCount() - initialized < 900) {
    EXPECT_EQ(early, 0) << "the file was read again within a second";
  }
  Sleep(1100);
  // The edit is picked up by a frame, so one has to run after the wait and before the batch is
  // drawn.
  RunFrames(1);
  EXPECT_EQ(kv().DrawBatch(&batch), 1);
  EXPECT_EQ(CountLinesEqual(kModernActiveLine), 1u);
}

TEST_F(SettingsReload, ShorterHeartbeatIntervalAppliesFromTheNextRead) {
  ASSERT_TRUE(WriteSettingsFile({{"DiagnosticHeartbeatFrames", "300"}}));
  InitializeOrFail();
  // 250 frames stay below the interval of 300, so no line may come yet, even if the unchanged file
  // is read again meanwhile.
  RunFrames(250, 4);
  ASSERT_EQ(CountLinesStartingWith(kHeartbeatLinePrefix), 0u);
  ASSERT_TRUE(WriteSettingsFile({{"DiagnosticHeartbeatFrames", "60"}}));
  Sleep(1100);
  // 250 frames since the last heartbeat (none) are already more than 60.
  RunFrames(1, 4);
  RunFrames(60, 4);
  // Frame 251 reads the new interval and is overdue at once. The next line follows 60 frames after
  // that one, at 311, and not at 300, the next multiple of 60: the interval counts from the last
  // line.
  EXPECT_EQ(LinesStartingWith(kHeartbeatLinePrefix),
            (std::vector<std::string>{HeartbeatLine(251, 4, "legacy", 0, 0, 0),
                                      HeartbeatLine(311, 4, "legacy", 0, 0, 0)}));
}

// --- Where the file is looked for --------------------------------------------

// The library is loaded from a "plugins" folder below the executable; its
// settings still come from below the executable.
class SettingsLocation : public KelvaneGlTest {
 protected:
  // Runs before the suite's first test, while the path can still be chosen. Once the library is
  // loaded the choice is made, so nothing is done then.
  static void SetUpTestSuite() {
    if (KelvaneLoaded()) return;
    const std::wstring dir = ExecutableDirectory() + L"plugins\\";
    CreateDirectories(dir);
    const std::wstring dll = dir + L"KelvaneOpenGL.dll";
    // FALSE lets the copy replace one left by an earlier run. If copying fails the path stays as
    // it was, and the test below skips itself.
    if (CopyFileW((ExecutableDirectory() + L"KelvaneOpenGL.dll").c_str(), dll.c_str(), FALSE)) {
      UseKelvaneDllAt(dll);
    }
  }
};

TEST_F(SettingsLocation, FileBelowTheExecutableNotBelowTheLibrary) {
  wchar_t modulePath[MAX_PATH] = {};
  GetModuleFileNameW(kv().module, modulePath, MAX_PATH);
  const std::wstring pluginDir = ExecutableDirectory() + L"plugins\\";
  // The test proves something only when the library and the executable lie in different folders,
  // so the path actually loaded is checked rather than assumed.
  if (std::wstring(modulePath) != pluginDir + L"KelvaneOpenGL.dll") {
    GTEST_SKIP() << "the library was loaded before this suite; run it in a process of its own";
  }
  ASSERT_TRUE(WriteSettingsFile({{"DiagnosticHeartbeatFrames", "60"}}));
  // The decoy differs in both settings, so reading it would show twice: a single heartbeat at
  // frame 120 instead of lines at 60 and 120, and no capability line.
  const std::wstring decoy = SettingsFileBelow(pluginDir);
  ASSERT_TRUE(WriteSettingsFileAt(decoy, {{"DiagnosticHeartbeatFrames", "120"}, {"CapabilityLog", "0"}}));
  InitializeOrFail();
  RunFrames(120);
  // Removed before the checks, so that the decoy does not stay behind when one of them fails.
  DeleteFileW(decoy.c_str());
  EXPECT_EQ(LinesStartingWith(kHeartbeatLinePrefix),
            (std::vector<std::string>{HeartbeatLine(60, 1, "legacy", 0, 0, 0),
                                      HeartbeatLine(120, 1, "legacy", 0, 0, 0)}));
  EXPECT_EQ(CountLinesStartingWith(kCapabilityLinePrefix), 1u);
}

}  // namespace
}  // namespace kvtest
