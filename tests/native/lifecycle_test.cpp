// The companion's life through its exports: the handshake, Initialize and
// its refusals, the greeting lines, QueryState and the record it hands out,
// and what Shutdown releases, in which order, and when it does nothing.
#include <string.h>

#include <string>
#include <vector>

#include "base/runtime.h"
#include "gl/gl_api.h"
#include "modern/backend.h"
#include "native_fixture.h"
#include "overlay/badges.h"
#include "settings/settings.h"

namespace {

using kv::g_runtime;

// Both greetings are compared whole and in this order, so a change of wording in the library has
// to be made here too.
const char kGreeting1[] =
    "companion initialized: OpenGL observer + optional GL3.3 overlay batch backend; no "
    "independent hook";
const char kGreeting2[] =
    "KelvaneOpenGL: optional GPU path; no game-memory hooks and legacy fallback remains "
    "authoritative.";
const char kShutdownLine[] =
    "companion shutdown: Kelvane-owned OpenGL resources released; game state untouched";

// The sink is a plain function pointer and can carry no state, so its lines go to a global that
// LifecycleTest::SetUp empties. Keeping them apart from the fixture's Lines() shows which of two
// sinks received a line.
std::vector<std::string> g_otherSinkLines;
void OtherSink(const char *line) { g_otherSinkLines.emplace_back(line); }

// Where logFn ends: 20 bytes in a 32-bit process, 24 in a 64-bit one.
constexpr uint32_t kInitMinSize = sizeof(void *) == 8 ? 24 : 20;

// Declares the smallest size Initialize accepts, so a test that subtracts even one byte from it
// gets a refusal.
KelvaneOpenGL_InitInfo InitRecord(KelvaneOpenGL_LogFn sink) {
  KelvaneOpenGL_InitInfo info = {};
  info.size = kInitMinSize;
  info.version = kAbiVersion;
  info.logFn = sink;
  return info;
}

// A state record with room behind it, every byte 0xAB.
struct PaddedState {
  KelvaneOpenGL_State state;
  uint8_t tail[60];
};
// The size goes in after the fill, which would otherwise overwrite it. Any other byte that is no
// longer 0xAB afterwards was written by the library.
PaddedState Scribbled(uint32_t size) {
  PaddedState padded;
  memset(&padded, 0xAB, sizeof padded);
  padded.state.size = size;
  return padded;
}

class LifecycleTest : public NativeTest {
 protected:
  // Tests with a table of cases call this again inside their loops, so it has to give a fresh
  // start however often it runs within one test.
  void SetUp() override {
    NativeTest::SetUp();
    g_otherSinkLines.clear();
  }
};

// The interface version must match exactly, while the host version is only a lower bound: 0x60000
// passes and 0x5FFFF does not. 0xFFFFFFFF would fail if the comparison were signed, since it would
// read as -1.
TEST(Handshake, AnswersOnlyTheExactInterfaceAndARecentHost) {
  const struct {
    uint32_t interfaceVersion;
    uint32_t hostVersion;
    uint32_t expected;
  } cases[] = {
      {kAbiVersion, 0x60000, kHandshakeAnswer},
      {kAbiVersion, 0xFFFFFFFF, kHandshakeAnswer},
      {kAbiVersion, 0x5FFFF, 0},
      {kAbiVersion + 1, 0x60000, 0},
      {0x10000, 0xFFFFFFFF, 0},
  };
  // A refusal is 0, so the answer itself must differ from 0 or the cases below could not tell the
  // two apart.
  EXPECT_NE(kHandshakeAnswer, 0u);
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.interfaceVersion << " " << c.hostVersion);
    EXPECT_EQ(KelvaneOpenGL_Handshake(c.interfaceVersion, c.hostVersion), c.expected);
  }
}

// Each bad record is tried on an idle companion and on a running one. A refusal has to come before
// any side effect: the initialized flag, the counters and the sink of the earlier initialization
// all stay as they were.
TEST_F(LifecycleTest, InitializeRefusesBadRecordsAndKeepsAnEarlierOne) {
  struct Case {
    const char *name;
    bool nullRecord;
    uint32_t size;
    uint32_t version;
    KelvaneOpenGL_LogFn sink;
  };
  // Each case spoils one thing and leaves the rest valid, so a refusal can be put down to that one
  // check. With a minimum of 24 the short sizes are 23 and 20; with 20 they are 19 and 16, the
  // last ending just where logFn begins.
  const Case cases[] = {
      {"null record", true, kInitMinSize, kAbiVersion, &OtherSink},
      {"one byte short", false, kInitMinSize - 1, kAbiVersion, &OtherSink},
      // 20 in a 64-bit process: the 32-bit record, whose logFn has 4 bytes.
      {"logFn half declared", false, kInitMinSize - 4, kAbiVersion, &OtherSink},
      {"older version", false, kInitMinSize, 0x10000, &OtherSink},
      {"newer version", false, kInitMinSize, kAbiVersion + 1, &OtherSink},
      {"null sink", false, kInitMinSize, kAbiVersion, nullptr},
  };
  for (bool initializedBefore : {false, true}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (initializedBefore ? ", initialized" : ""));
      SetUp();
      if (initializedBefore) InitializeCompanion();
      // Planted after InitializeCompanion, because a successful Initialize zeroes the counter. A 5
      // that survives shows the refused call did not start the reset.
      g_runtime.fallbacks.store(5);

      KelvaneOpenGL_InitInfo info = InitRecord(c.sink);
      info.size = c.size;
      info.version = c.version;
      EXPECT_EQ(KelvaneOpenGL_Initialize(c.nullRecord ? nullptr : &info), 0);

      EXPECT_EQ(g_runtime.initialized.load(), initializedBefore ? 1 : 0);
      EXPECT_EQ(g_runtime.fallbacks.load(), 5);
      EXPECT_TRUE(standin::Calls().empty());  // not even the settings are read
      EXPECT_TRUE(Lines().empty());
      EXPECT_TRUE(g_otherSinkLines.empty());
      if (initializedBefore) {
        // The shutdown line arriving in the fixture's sink proves that the refused record did not
        // replace it. The idle companion is left out, since Shutdown logs nothing there.
        KelvaneOpenGL_Shutdown();
        EXPECT_EQ(Lines(), std::vector<std::string>{kShutdownLine});  // the old sink
      }
    }
  }
}

// Every counter starts with a different nonzero value and every latch raised, so a field that
// Initialize forgets shows up by itself.
TEST_F(LifecycleTest, InitializeResetsTheRuntimeReadsSettingsAndGreets) {
  g_runtime.frames.store(7);
  g_runtime.lastHeartbeatFrame.store(6);
  g_runtime.modernDraws.store(5);
  g_runtime.vertices.store(4);
  g_runtime.fallbacks.store(3);
  for (kv::LogOnceLatch *latch :
       {&g_runtime.contextObserved, &g_runtime.capabilityLogged, &g_runtime.overlayEnabled,
        &g_runtime.probeEnabled, &g_runtime.probeSkipped})
    latch->TryRaise();
  g_runtime.gpuDedicated = true;
  memset(&g_runtime.snapshot, 0x5A, sizeof g_runtime.snapshot);
  kv::g_settings.nextRefreshTick = 0x7FFFFFFF;  // an unforced read would not be due
  standin::SetProfileValue(L"ModernBackendMaxVertices", 8000);

  KelvaneOpenGL_InitInfo info = InitRecord(&NativeTest::CaptureLine);
  ASSERT_EQ(KelvaneOpenGL_Initialize(&info), 1);

  EXPECT_EQ(Lines(), (std::vector<std::string>{kGreeting1, kGreeting2}));
  EXPECT_EQ(g_runtime.initialized.load(), 1);
  EXPECT_EQ(g_runtime.frames.load(), 0);
  EXPECT_EQ(g_runtime.lastHeartbeatFrame.load(), 0);
  EXPECT_EQ(g_runtime.modernDraws.load(), 0);
  EXPECT_EQ(g_runtime.vertices.load(), 0);
  EXPECT_EQ(g_runtime.fallbacks.load(), 0);
  for (kv::LogOnceLatch *latch :
       {&g_runtime.contextObserved, &g_runtime.capabilityLogged, &g_runtime.overlayEnabled,
        &g_runtime.probeEnabled, &g_runtime.probeSkipped})
    EXPECT_EQ(latch->word.load(), 0u);
  EXPECT_TRUE(g_runtime.gpuDedicated);  // left for the first frame to classify again
  EXPECT_EQ(kv::g_settings.ModernBackendMaxVertices, 8000u);  // forced read

  // Initialize leaves a snapshot that is zero except for size and version. The 0x5A fill above
  // makes any byte it skips fail the comparison.
  KelvaneOpenGL_State expected = {};
  expected.size = kStateSize;
  expected.version = kAbiVersion;
  EXPECT_EQ(memcmp(&g_runtime.snapshot, &expected, sizeof expected), 0);
  EXPECT_TRUE(GlCalls().empty());
}

TEST_F(LifecycleTest, SecondInitializeGreetsAgainAndZeroesCounters) {
  InitializeCompanion();
  g_runtime.fallbacks.store(2);
  g_runtime.modernDraws.store(3);
  KelvaneOpenGL_InitInfo info = InitRecord(&OtherSink);
  info.size = 64;
  EXPECT_EQ(KelvaneOpenGL_Initialize(&info), 1);
  EXPECT_EQ(g_otherSinkLines, (std::vector<std::string>{kGreeting1, kGreeting2}));
  EXPECT_TRUE(Lines().empty());  // the new sink replaced the old one
  EXPECT_EQ(g_runtime.fallbacks.load(), 0);
  EXPECT_EQ(g_runtime.modernDraws.load(), 0);
}

TEST_F(LifecycleTest, QueryStateRefusesWithoutWriting) {
  // One byte below the 340 that a state record takes, the largest size that must be refused.
  PaddedState tooSmall = Scribbled(339);
  PaddedState untouched = tooSmall;
  EXPECT_EQ(KelvaneOpenGL_QueryState(nullptr), 0);

  InitializeCompanion();
  EXPECT_EQ(KelvaneOpenGL_QueryState(&tooSmall.state), 0);
  EXPECT_EQ(memcmp(&tooSmall, &untouched, sizeof tooSmall), 0);

  KelvaneOpenGL_Shutdown();
  // Here the size is right, so the refusal can only come from the companion being shut down.
  PaddedState afterShutdown = Scribbled(kStateSize);
  PaddedState unchanged = afterShutdown;
  EXPECT_EQ(KelvaneOpenGL_QueryState(&afterShutdown.state), 0);
  EXPECT_EQ(memcmp(&afterShutdown, &unchanged, sizeof afterShutdown), 0);
}

// The size written back is kStateSize, not what the caller declared. A caller declaring 400 covers
// the tail as well, yet those 60 bytes must stay 0xAB. 0xFFFFFFFF guards against a signed
// comparison, which would see -1 and refuse.
TEST_F(LifecycleTest, QueryStateWritesExactly340BytesAfterInitialize) {
  InitializeCompanion();
  KelvaneOpenGL_State expected = {};
  expected.size = kStateSize;
  expected.version = kAbiVersion;
  for (uint32_t callerSize : {340u, 341u, 400u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(callerSize);
    PaddedState padded = Scribbled(callerSize);
    EXPECT_EQ(KelvaneOpenGL_QueryState(&padded.state), 1);
    EXPECT_EQ(memcmp(&padded.state, &expected, sizeof expected), 0);
    for (uint8_t byte : padded.tail) EXPECT_EQ(byte, 0xAB);
  }
}

// The counters are set without any frame in between, so the values can reach the caller only if
// QueryState reads them at the time of the call and not from the snapshot. The -2 shows that a
// negative count passes through unchanged.
TEST_F(LifecycleTest, QueryStateReadsLiveCounters) {
  InitializeCompanion();
  g_runtime.frames.store(5);
  g_runtime.modernDraws.store(3);
  g_runtime.vertices.store(9);
  g_runtime.fallbacks.store(-2);
  KelvaneOpenGL_State state = {};
  state.size = kStateSize;
  ASSERT_EQ(KelvaneOpenGL_QueryState(&state), 1);
  EXPECT_EQ(state.frames, 5);
  EXPECT_EQ(state.modernDraws, 3);
  EXPECT_EQ(state.vertices, 9);
  EXPECT_EQ(state.fallbacks, -2);
  EXPECT_EQ(state.initialized, 0u);  // only a frame refreshes it
}

// The answer is 1 only when the backend is ready and its context is the one current at the call; a
// ready backend on another context, or with none current, gives 0.
TEST_F(LifecycleTest, QueryStateWorksOutModernActiveAfresh) {
  const struct {
    const char *name;
    bool ready;
    uintptr_t current;
    uint32_t expected;
  } cases[] = {
      {"backend not ready", false, 0x1, 0},
      {"ready on the current context", true, 0x1, 1},
      {"ready on another context", true, 0x2, 0},
      {"ready, no context current", true, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    InitializeCompanion();
    if (c.ready) ASSERT_TRUE(EnsureBackend());  // in context 0x1
    // A 7 is neither of the two possible answers, so a stale value copied from the snapshot cannot
    // pass for a fresh one.
    g_runtime.snapshot.modernActive = 7;
    standin::SetCurrentContext(c.current);
    standin::ClearCalls();

    KelvaneOpenGL_State state = {};
    state.size = kStateSize;
    ASSERT_EQ(KelvaneOpenGL_QueryState(&state), 1);
    EXPECT_EQ(state.modernActive, c.expected);
    EXPECT_EQ(CountCalls("wglGetCurrentContext()"), 1u);
    EXPECT_TRUE(GlCalls().empty());
  }
}

// OpenGL names belong to a context, so the deletes may be issued only while the owning context is
// current. In the other two cases Shutdown leaves the objects alone and still logs its line.
TEST_F(LifecycleTest, ShutdownReleasesProbeThenBackendThenLogs) {
  const struct {
    const char *name;
    uintptr_t current;
    std::vector<std::string> expected;
  } cases[] = {
      {"owning context current", 0x1,
       {"glDeleteBuffers(1,7)", "glDeleteVertexArrays(1,201)", "glDeleteBuffers(1,101)",
        "glDeleteProgram(401)", std::string("sink:") + kShutdownLine}},
      {"another context current", 0x2, {std::string("sink:") + kShutdownLine}},
      {"no context current", 0, {std::string("sink:") + kShutdownLine}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    InitializeCompanion();
    ASSERT_TRUE(kv::LoadLegacyBufferApi());
    ASSERT_TRUE(EnsureBackend());
    // Planted by hand instead of drawing the probe; 7 differs from the backend's own buffer, 101,
    // so the two glDeleteBuffers calls can be told apart and their order checked.
    RecordOf(0x1)->probeVbo = 7;
    standin::ClearCalls();
    ClearLines();

    standin::SetCurrentContext(c.current);
    KelvaneOpenGL_Shutdown();

    std::vector<std::string> observed;
    // rfind with position 0 matches only at the start of the text, so "wglGetCurrentContext()" is
    // dropped although it contains "gl". Sink lines stay in the same list, which puts the log line
    // in order with the deletes.
    for (const std::string &call : standin::Calls())
      if (call.rfind("gl", 0) == 0 || call.rfind("sink:", 0) == 0) observed.push_back(call);
    EXPECT_EQ(observed, c.expected);

    EXPECT_EQ(g_runtime.initialized.load(), 0);
    EXPECT_EQ(g_runtime.hostLogFn, nullptr);
    KelvaneOpenGL_State zero = {};
    EXPECT_EQ(memcmp(&g_runtime.snapshot, &zero, sizeof zero), 0);
    // The owning context's record goes with its objects; another keeps
    // both, for that context's next turn.
    const kv::ContextRecord *record = RecordOf(0x1);
    if (c.current == 0x1) {
      EXPECT_EQ(record, nullptr);
    } else {
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->probeVbo, 7u);
      EXPECT_EQ(record->readyContext.load(), standin::Context(0x1));
    }
    EXPECT_NE(kv::g_legacyBuffers.glDeleteBuffers, nullptr);  // never cleared
  }
}

// The first Shutdown has already released the backend, so a second one must not delete the same
// names again.
TEST_F(LifecycleTest, SecondShutdownMakesNoCallAndNoLine) {
  InitializeCompanion();
  ASSERT_TRUE(EnsureBackend());
  KelvaneOpenGL_Shutdown();
  standin::ClearCalls();
  ClearLines();

  KelvaneOpenGL_Shutdown();
  EXPECT_TRUE(standin::Calls().empty());
  EXPECT_TRUE(Lines().empty());
}

TEST_F(LifecycleTest, ShutdownBeforeInitializeOnlyClearsSinkAndSnapshot) {
  g_runtime.hostLogFn = &NativeTest::CaptureLine;
  memset(&g_runtime.snapshot, 0x5A, sizeof g_runtime.snapshot);
  // The record is made to look owned by context 0x1, with a buffer to delete. Only the missing
  // initialization then keeps Shutdown from releasing it.
  kv::ContextRecord &record = kv::g_contextRecords.records[0];
  record.context.store(standin::Context(0x1));
  record.word.store(reinterpret_cast<uintptr_t>(standin::Context(0x1)));
  record.probeVbo = 7;

  KelvaneOpenGL_Shutdown();

  EXPECT_TRUE(standin::Calls().empty());
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(g_runtime.hostLogFn, nullptr);
  KelvaneOpenGL_State zero = {};
  EXPECT_EQ(memcmp(&g_runtime.snapshot, &zero, sizeof zero), 0);
  EXPECT_EQ(record.probeVbo, 7u);  // nothing is released without an initialization
}

TEST_F(LifecycleTest, AfterShutdownFramesAreIgnoredAndBatchesDeclined) {
  InitializeCompanion();
  KelvaneOpenGL_Shutdown();
  standin::ClearCalls();
  ClearLines();
  // Sets a known start, so the 1 expected below is this one declined batch. A declined batch
  // counts as a fallback even after shutdown, whereas an ignored frame counts nowhere.
  g_runtime.fallbacks.store(0);

  KelvaneOpenGL_FrameInfo frame = Frame(1);
  KelvaneOpenGL_OnFrame(&frame);
  EXPECT_EQ(g_runtime.frames.load(), 0);

  const KelvaneOpenGL_BatchInfo batch = Triangle();
  EXPECT_EQ(KelvaneOpenGL_DrawBatch(&batch), 0);
  EXPECT_EQ(g_runtime.fallbacks.load(), 1);

  EXPECT_TRUE(GlCalls().empty());
  EXPECT_TRUE(Lines().empty());

  // The next initialization starts the count again.
  InitializeCompanion();
  EXPECT_EQ(g_runtime.fallbacks.load(), 0);
}

}  // namespace
