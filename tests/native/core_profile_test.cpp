// Contexts without the fixed-function pipeline: which version texts, context
// flags, profile masks and extension lists make the companion leave a
// context alone, and that each query is made only where the context's
// version knows it; on such a context batches are declined before any state
// change, the badges skipped, the snapshot reads only what the context knows,
// and one line is sent per initialization and context however the host
// alternates its contexts, within a cap that eviction from the table of
// recent contexts cannot pass.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/context_profile.h"
#include "base/runtime.h"
#include "modern/backend.h"
#include "native_fixture.h"

namespace {

using kv::g_runtime;

const char kCoreLine[] =
    "core profile context: modern backend and diagnostic badges unavailable; legacy renderer "
    "retained";
constexpr GLenum kProfileMask = 0x9126;
constexpr GLenum kContextFlags = 0x821E;
constexpr GLenum kMaxTextureUnits = 0x84E2;

class CoreProfileTest : public NativeTest {
 protected:
  static void ScriptCoreContext() {
    standin::SetString(GL_VERSION, "4.5 (Core Profile) Stand-in");
    standin::SetInteger(kProfileMask, 0x1);
  }

  // What real drivers answer on a context without the fixed-function
  // pipeline: both one-string extension list and texture-unit count raise
  // GL_INVALID_ENUM.
  static void RaiseFixedFunctionQueryErrors() {
    standin::RaiseInvalidEnum(GL_EXTENSIONS);
    standin::RaiseInvalidEnum(kMaxTextureUnits);
  }

  static void BadgesOn() {
    standin::SetProfileValue(L"DiagnosticOverlay", 1);
    standin::SetProfileValue(L"BackendProbeOverlay", 1);
    standin::SetProfileValue(L"RequireDedicatedGpuForBackendProbe", 0);
  }

  static void OnFrame() {
    const KelvaneOpenGL_FrameInfo frame = Frame(1);
    KelvaneOpenGL_OnFrame(&frame);
  }

  static void InitializeAgain() {
    KelvaneOpenGL_InitInfo info = {};
    info.size = sizeof info;
    info.version = kAbiVersion;
    info.logFn = &NativeTest::CaptureLine;
    ASSERT_EQ(KelvaneOpenGL_Initialize(&info), 1);
  }

  static size_t CountLines(const std::string &prefix) {
    size_t count = 0;
    for (const std::string &line : Lines()) count += line.compare(0, prefix.size(), prefix) == 0;
    return count;
  }
  static size_t CoreLines() { return CountLines(kCoreLine); }
};

// Each kind of context, with the queries its version allows and no other.
TEST_F(CoreProfileTest, ContextsWithoutFixedFunctionAreFoundWithQueriesTheirVersionKnows) {
  const std::vector<std::string> kNoList;
  const struct {
    const char *name;
    const char *version;           // null: glGetString answers null
    std::vector<GLint> flags;      // empty: the query writes nothing
    std::vector<GLint> mask;
    bool indexedList;              // glGetStringi resolves
    std::vector<std::string> extensions;
    bool asksFlags, asksMask;
    size_t listReads;              // GL_NUM_EXTENSIONS queries
    bool lacks;
  } cases[] = {
      {"core profile", "4.5 (Core Profile) Mesa", {0}, {0x1}, true, {"GL_ARB_timer_query"}, true,
       true, 1, true},
      {"core 3.2", "3.2.0 Core", {0}, {0x1}, true, {}, true, true, 1, true},
      {"compatibility profile", "4.6 Compatibility", {0}, {0x2}, true, {}, true, true, 0, false},
      {"both profile bits: core decides", "3.3", {0}, {0x3}, true, {}, true, true, 1, true},
      {"profile mask unreadable", "4.5", {}, {}, true, {}, true, true, 0, false},
      {"forward-compatible 4.5 compatibility", "4.5", {0x1}, {0x2}, true, {}, true, false, 1,
       true},
      {"forward-compatible 3.0", "3.0 Mesa", {0x1}, {0x1}, true, {}, true, false, 1, true},
      {"3.0 without flags", "3.0 Mesa", {0x0}, {0x1}, true, {}, true, false, 0, false},
      {"3.0 with other flags only", "3.0 Mesa", {0x6}, {0x1}, true, {}, true, false, 0, false},
      {"forward-compatible 3.1", "3.1 Mesa", {0x1}, {0x2}, true, {}, true, false, 1, true},
      // 3.1 has no profiles: its list says, read once for the answer and,
      // where lacking, once more for the capability bits.
      {"3.1 with GL_ARB_compatibility", "3.1 Mesa", {0}, {0x1}, true,
       {"GL_ARB_timer_query", "GL_ARB_compatibility"}, true, false, 1, false},
      {"3.1 without GL_ARB_compatibility", "3.1 Mesa", {0}, {0x2}, true,
       {"GL_ARB_timer_query"}, true, false, 2, true},
      {"3.1 with longer names only", "3.1 Mesa", {0}, {0x2}, true,
       {"GL_ARB_compatibility_extra", "xGL_ARB_compatibility"}, true, false, 2, true},
      // Cannot tell: left alone, the side that raises nothing.
      {"3.1 that cannot list its extensions", "3.1 Mesa", {0}, {0x2}, false, {}, true, false, 0,
       true},
      {"2.1", "2.1 Mesa", {0x1}, {0x1}, true, {}, false, false, 0, false},
      {"OpenGL ES text", "OpenGL ES 3.2", {0x1}, {0x1}, true, {}, false, false, 0, false},
      {"no version", nullptr, {0x1}, {0x1}, true, {}, false, false, 0, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    standin::SetProfileValue(L"RequireOpenGL33", 0);
    standin::SetString(GL_VERSION, c.version);
    standin::SetIntegers(kContextFlags, c.flags);
    standin::SetIntegers(kProfileMask, c.mask);
    standin::SetIndexedExtensions(c.extensions);
    if (!c.indexedList) standin::SetWglAnswer("glGetStringi", 0);
    if (c.lacks) RaiseFixedFunctionQueryErrors();
    InitializeCompanion();
    KelvaneOpenGL_BatchInfo batch = Triangle();

    EXPECT_EQ(KelvaneOpenGL_DrawBatch(&batch), c.lacks ? 0 : 1);

    EXPECT_EQ(CountCalls("glGetIntegerv(0x821E)"), c.asksFlags ? 1u : 0u);
    EXPECT_EQ(CountCalls("glGetIntegerv(0x9126)"), c.asksMask ? 1u : 0u);
    EXPECT_EQ(CountCalls("glGetIntegerv(0x821D)"), c.listReads);
    EXPECT_EQ(CallsStartingWith("glGetStringi(").size(), c.listReads * c.extensions.size());
    EXPECT_EQ(CoreLines(), c.lacks ? 1u : 0u);
    EXPECT_EQ(g_runtime.fallbacks.load(), c.lacks ? 1 : 0);
    EXPECT_EQ(standin::RaisedErrors(), kNoList);
  }
}

TEST_F(CoreProfileTest, BatchesAreDeclinedBeforeAnyStateChangeAndReportedOnce) {
  ScriptCoreContext();
  InitializeCompanion();
  KelvaneOpenGL_BatchInfo batch = Triangle();

  EXPECT_EQ(KelvaneOpenGL_DrawBatch(&batch), 0);
  // The profile, then the extension names one by one (none here), for the
  // snapshot's later frames.
  EXPECT_EQ(GlCalls(), (std::vector<std::string>{"glGetString(0x1F02)", "glGetIntegerv(0x821E)",
                                                 "glGetIntegerv(0x9126)",
                                                 "glGetIntegerv(0x821D)"}));
  EXPECT_EQ(CallsStartingWith("wglGetProcAddress"),
            std::vector<std::string>{"wglGetProcAddress(glGetStringi)"});
  EXPECT_EQ(Lines(), std::vector<std::string>{kCoreLine});
  EXPECT_EQ(RecordOf(0x1), nullptr) << "such a context gets no record";

  // Later batches cost a context query and a look in the table.
  standin::ClearCalls();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(KelvaneOpenGL_DrawBatch(&batch), 0);
  EXPECT_EQ(standin::Calls(), std::vector<std::string>(3, "wglGetCurrentContext()"));
  EXPECT_EQ(g_runtime.fallbacks.load(), 4);
  EXPECT_EQ(g_runtime.modernDraws.load(), 0);
  EXPECT_EQ(CoreLines(), 1u);
}

TEST_F(CoreProfileTest, BadgesAreSkippedWithOneLineForBatchesAndBadgesTogether) {
  ScriptCoreContext();
  RaiseFixedFunctionQueryErrors();
  BadgesOn();
  InitializeCompanion();
  for (int i = 0; i < 3; ++i) OnFrame();
  KelvaneOpenGL_BatchInfo batch = Triangle();
  EXPECT_EQ(KelvaneOpenGL_DrawBatch(&batch), 0);

  for (const char *drawing : {"glPushAttrib", "glPushClientAttrib", "glBegin", "glEnable",
                              "glDisable", "glColor4ub", "glMatrixMode", "glDrawArrays"})
    EXPECT_TRUE(CallsStartingWith(drawing).empty()) << drawing;
  EXPECT_EQ(CountCalls("glGetIntegerv(0x9126)"), 1u) << "asked once per context";
  EXPECT_EQ(Lines().back(), kCoreLine);
  EXPECT_EQ(CoreLines(), 1u);
  EXPECT_EQ(CountLines("diagnostic overlay"), 0u);
  EXPECT_EQ(CountLines("legacy VBO probe"), 0u);
  EXPECT_EQ(CountLines("modern backend"), 0u);
  EXPECT_TRUE(standin::RaisedErrors().empty()) << standin::RaisedErrors()[0];
}

// The snapshot asks each context once; with no badge on, no line is due.
TEST_F(CoreProfileTest, FramesAskTheProfileOncePerContextAndSendNoLineWithoutBadges) {
  ScriptCoreContext();
  InitializeCompanion();
  OnFrame();
  EXPECT_EQ(CountCalls("glGetIntegerv(0x9126)"), 1u);
  standin::ClearCalls();
  OnFrame();
  EXPECT_EQ(CountCalls("glGetIntegerv(0x9126)"), 0u);
  EXPECT_EQ(CountCalls("glGetIntegerv(0x821E)"), 0u);
  EXPECT_EQ(CountCalls("wglGetCurrentContext()"), 1u);
  EXPECT_EQ(CoreLines(), 0u);
}

// The snapshot on a context without the fixed-function pipeline: no texture
// unit count (0, the record's "unavailable"), the capability bits from the
// extension names read one by one, once per context, and no GL error, where
// the two fixed-function queries would raise GL_INVALID_ENUM.
TEST_F(CoreProfileTest, SnapshotRaisesNoErrorWhereTheFixedFunctionQueriesWouldFail) {
  const std::vector<std::string> kNames = {
      "GL_ARB_timer_query", "GL_ARB_buffer_storage", "GL_ARB_direct_state_access_extra",
      "GL_ARB_framebuffer_object", "GL_ARB_compatibility_not"};
  const struct {
    const char *name;
    const char *version;
    GLint flags;
    GLint mask;
    size_t listReads;  // once for the bits, and on 3.1 once for the profile
  } cases[] = {
      {"core profile", "4.5 (Core Profile) Stand-in", 0, 0x1, 1},
      {"forward-compatible 3.0", "3.0 Stand-in", 0x1, 0, 1},
      {"forward-compatible 3.2 compatibility", "3.2 Stand-in", 0x1, 0x2, 1},
      {"3.1 without GL_ARB_compatibility", "3.1 Stand-in", 0, 0, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    standin::SetProfileValue(L"CapabilityLog", 1);
    standin::SetString(GL_VERSION, c.version);
    standin::SetInteger(kContextFlags, c.flags);
    standin::SetInteger(kProfileMask, c.mask);
    standin::SetIndexedExtensions(kNames);
    RaiseFixedFunctionQueryErrors();
    BadgesOn();
    InitializeCompanion();
    for (int i = 0; i < 4; ++i) OnFrame();

    const KelvaneOpenGL_State &snap = g_runtime.snapshot;
    EXPECT_EQ(snap.textureUnits, 0);
    EXPECT_EQ(snap.maxTextureSize, 16384);
    EXPECT_EQ(snap.capabilityMask, 0x05u | 0x02u | 0x10u | 0x20u);
    EXPECT_EQ(CountCalls("glGetIntegerv(0x84E2)"), 0u);
    EXPECT_EQ(CountCalls("glGetString(0x1F03)"), 0u);
    EXPECT_EQ(CountCalls("glGetIntegerv(0x821D)"), c.listReads) << "once per context";
    EXPECT_EQ(CountLines("capabilities maxTexture=16384 textureUnits=0 mask=0x37 "), 1u);
    EXPECT_EQ(CoreLines(), 1u);
    EXPECT_TRUE(standin::RaisedErrors().empty()) << standin::RaisedErrors()[0];
  }

  // A compatibility context keeps the one-string list and the unit count.
  SetUp();
  standin::SetString(GL_EXTENSIONS, "GL_ARB_timer_query");
  standin::SetIndexedExtensions(kNames);
  InitializeCompanion();
  OnFrame();
  EXPECT_EQ(g_runtime.snapshot.textureUnits, 4);
  EXPECT_EQ(g_runtime.snapshot.capabilityMask, 0x15u);
  EXPECT_TRUE(CallsStartingWith("glGetStringi(").empty());
}

// One core and one compatibility context presented alternately: one line in
// all, each profile asked once, the badges drawn on the compatibility frames
// only; the next initialization reports the core context once more.
TEST_F(CoreProfileTest, AlternatingContextsSendOneLinePerInitializationAndContext) {
  standin::SetString(GL_VERSION, "4.5 Stand-in");
  standin::SetContextInteger(0x1, kProfileMask, 0x1);
  standin::SetContextInteger(0x2, kProfileMask, 0x2);
  BadgesOn();
  InitializeCompanion();
  KelvaneOpenGL_BatchInfo batch = Triangle();
  int drawn[3] = {};
  for (int frame = 0; frame < 100; ++frame) {
    const uintptr_t context = frame % 2 == 0 ? 0x1 : 0x2;
    standin::SetCurrentContext(context);
    OnFrame();
    drawn[context] += KelvaneOpenGL_DrawBatch(&batch);
  }
  EXPECT_EQ(CoreLines(), 1u);
  EXPECT_EQ(CountCalls("glGetIntegerv(0x9126)"), 2u) << "once per context";
  EXPECT_EQ(CountCalls("glPushClientAttrib(0x2)"), 50u) << "probe badge on every other frame";
  EXPECT_EQ(CountCalls("glBegin(0x0007)"), 100u) << "two quads per diagnostic badge";
  EXPECT_EQ(drawn[1], 0);
  EXPECT_EQ(drawn[2], 50);
  // The core context never takes the backend over: built once, on 0x2.
  EXPECT_EQ(CountCalls("glCreateProgram()"), 1u);
  EXPECT_EQ(CountLines("modern backend ACTIVE"), 1u);
  EXPECT_NE(RecordOf(0x2), nullptr);
  EXPECT_EQ(RecordOf(0x1), nullptr);

  ASSERT_NO_FATAL_FAILURE(InitializeAgain());
  for (int frame = 0; frame < 10; ++frame) {
    standin::SetCurrentContext(frame % 2 == 0 ? 0x1 : 0x2);
    OnFrame();
  }
  EXPECT_EQ(CoreLines(), 2u);
  EXPECT_EQ(CountCalls("glGetIntegerv(0x9126)"), 4u) << "asked anew after Initialize";
}

// More contexts than the table holds: each new one evicts the next slot
// round robin and is asked again when it comes back, but the lines of one
// initialization never pass the cap, however long the host cycles.
TEST_F(CoreProfileTest, EvictionNeverFloodsTheLog) {
  const struct {
    uintptr_t contexts;
    size_t maskQueries;  // over ten rounds
    size_t lines;
  } cases[] = {
      {1, 1, 1},
      {8, 8, 8},   // all fit: once each
      {9, 90, 8},  // one more than the table: every call evicts, the cap holds
      {20, 200, 8},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.contexts);
    SetUp();
    ScriptCoreContext();
    BadgesOn();
    InitializeCompanion();
    for (int round = 0; round < 10; ++round)
      for (uintptr_t context = 1; context <= c.contexts; ++context) {
        standin::SetCurrentContext(context);
        OnFrame();
      }
    EXPECT_EQ(CountCalls("glGetIntegerv(0x9126)"), c.maskQueries);
    EXPECT_EQ(CoreLines(), c.lines);
    EXPECT_LE(c.lines, kv::kCoreLinesPerInitialization);
  }
}

// The line is due once per slot and initialization: a context that takes an
// evicted slot starts unreported, and Initialize lifts the cap. Core contexts
// are 0x101.., compatibility ones 0x201..; 0 stands for Initialize.
TEST_F(CoreProfileTest, LineIsDueAgainInATakenSlotAndAfterInitialize) {
  const std::vector<uintptr_t> kSevenCompatibility = {0x201, 0x202, 0x203, 0x204,
                                                      0x205, 0x206, 0x207};
  const std::vector<uintptr_t> kNineCore = {0x101, 0x102, 0x103, 0x104, 0x105,
                                            0x106, 0x107, 0x108, 0x109};
  auto join = [](std::vector<uintptr_t> a, const std::vector<uintptr_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const struct {
    const char *name;
    std::vector<uintptr_t> contexts;
    size_t lines;
  } cases[] = {
      {"a second core context after seven compatibility ones takes the first one's slot",
       join(join({0x101}, kSevenCompatibility), {0x102}), 2},
      {"the evicted core context comes back", join(join({0x101}, kSevenCompatibility),
                                                   {0x208, 0x101}), 2},
      {"nine core contexts reach the cap, Initialize lifts it",
       join(kNineCore, {0, 0x101}), 9},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    standin::SetString(GL_VERSION, "4.5 Stand-in");
    for (uintptr_t context : c.contexts)
      standin::SetContextInteger(context, kProfileMask, context < 0x200 ? 0x1 : 0x2);
    BadgesOn();
    InitializeCompanion();
    for (uintptr_t context : c.contexts) {
      if (context == 0) {
        ASSERT_NO_FATAL_FAILURE(InitializeAgain());
        continue;
      }
      standin::SetCurrentContext(context);
      OnFrame();
    }
    EXPECT_EQ(CoreLines(), c.lines);
  }
}

// An answer asked before Initialize (here Initialize runs while the driver
// answers) is not this initialization's: the next frame asks again.
TEST_F(CoreProfileTest, AnswerAskedAcrossInitializeIsAskedAgain) {
  ScriptCoreContext();
  InitializeCompanion();
  bool initialized = false;
  standin::OnProfileQuery([&initialized] {
    if (initialized) return;
    initialized = true;
    InitializeAgain();
  });
  for (int i = 0; i < 3; ++i) OnFrame();
  EXPECT_TRUE(initialized);
  EXPECT_EQ(CountLines("companion initialized"), 1u);
  EXPECT_EQ(CountCalls("glGetIntegerv(0x9126)"), 2u) << "once across Initialize, once after";
}

// A recorder at work (here the test holds the flag as one would, between
// its look and its write) keeps Initialize from forgetting the table under
// it: Initialize waits, and then moves the epoch on and clears the slots in
// one step, so no answer is recorded between the two, where the clearing
// would wipe it and the context's line would be sent again.
TEST_F(CoreProfileTest, InitializeWaitsForARecorderBeforeItForgets) {
  ScriptCoreContext();
  BadgesOn();
  InitializeCompanion();
  OnFrame();
  ASSERT_EQ(CoreLines(), 1u);
  const uint32_t epoch = kv::g_contextProfiles.epoch.load();
  kv::g_contextProfiles.recording.store(1);
  std::atomic<bool> done{false};
  std::thread initialize([&done] {
    InitializeAgain();
    done = true;
  });
  // Time enough for Initialize to pass a flag it did not take.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(done.load()) << "Initialize forgot the table while a recorder held it";
  EXPECT_EQ(kv::g_contextProfiles.epoch.load(), epoch);
  kv::g_contextProfiles.recording.store(0);
  initialize.join();
  EXPECT_EQ(kv::g_contextProfiles.epoch.load(), epoch + 1);
  EXPECT_EQ(kv::g_contextProfiles.recording.load(), 0u) << "Initialize kept the flag";
  ClearLines();
  for (int i = 0; i < 3; ++i) OnFrame();
  EXPECT_EQ(CoreLines(), 1u) << "one line per context and initialization";
}

// With no context current there is no context to ask: a frame queries no
// profile, and the snapshot takes the compatibility side.
TEST_F(CoreProfileTest, FrameWithNoContextCurrentAsksNoProfile) {
  ScriptCoreContext();
  BadgesOn();
  standin::SetCurrentContext(0);
  InitializeCompanion();
  for (int i = 0; i < 2; ++i) OnFrame();
  EXPECT_EQ(g_runtime.frames.load(), 2);
  EXPECT_EQ(CountCalls("glGetIntegerv(0x9126)"), 0u);
  EXPECT_EQ(CountCalls("glGetIntegerv(0x821E)"), 0u);
  EXPECT_EQ(g_runtime.snapshot.textureUnits, 4);
  EXPECT_EQ(CoreLines(), 0u);
}

// A slot that a writer holds (its word marked) is never read: the caller asks
// the driver itself and acts on that answer, and records it elsewhere.
TEST_F(CoreProfileTest, SlotBeingWrittenIsNotTaken) {
  BadgesOn();
  InitializeCompanion();
  OnFrame();  // context 0x1, compatibility, recorded in the first slot
  kv::ContextProfileSlot &first = kv::g_contextProfiles.slots[0];
  ASSERT_EQ(first.context.load(), standin::Context(0x1));
  first.word.fetch_or(kv::ContextProfileSlot::kWriting);
  ScriptCoreContext();  // what the driver answers now
  standin::ClearCalls();
  ClearLines();

  EXPECT_TRUE(kv::IsCoreLikeContext(standin::Context(0x1)));
  EXPECT_EQ(CountCalls("glGetIntegerv(0x9126)"), 1u);
  EXPECT_EQ(kv::g_contextProfiles.slots[1].context.load(), standin::Context(0x1));
  EXPECT_EQ(Lines(), std::vector<std::string>{kCoreLine});
  first.word.fetch_and(~kv::ContextProfileSlot::kWriting);
}

// Shutdown forgets the context: a new context may come with the same handle.
TEST_F(CoreProfileTest, ShutdownForgetsTheContextsProfile) {
  ScriptCoreContext();
  InitializeCompanion();
  KelvaneOpenGL_BatchInfo batch = Triangle();
  EXPECT_EQ(KelvaneOpenGL_DrawBatch(&batch), 0);
  KelvaneOpenGL_Shutdown();

  standin::SetInteger(kProfileMask, 0x2);
  InitializeCompanion();
  EXPECT_EQ(KelvaneOpenGL_DrawBatch(&batch), 1);
  EXPECT_EQ(CoreLines(), 0u);
}

}  // namespace
