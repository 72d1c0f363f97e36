// A host sink that leaves by longjmp, as hosts do that guard their callbacks:
// on x64 the jump unwinds through the DLL's frames with their unwind data.
// Afterwards the same thread gets the whole life cycle as if the sink had
// returned: frames counted, a batch drawn (or declined, where the driver
// cannot build the backend), Shutdown with its line, Initialize again.
//
// SinkLeavesFromHeartbeat runs on the default context. SinkLeavesFromCompileFailure
// needs Mesa to refuse GLSL 3.30 (ctest host.SinkLeavesFromCompileFailure sets
// MESA_GL_VERSION_OVERRIDE=3.0 and MESA_GLSL_VERSION_OVERRIDE=130).
// SinkLeavesByRegisterJump leaves by a jump that unwinds nothing, where the
// companion's record of the sending frame decides.
#include <setjmp.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backend_lines.h"
#include "host_test.h"
#include "lifecycle_lines.h"

namespace kvtest {
namespace {

jmp_buf g_target;
const char *g_leaveOn = nullptr;  // the sink leaves on the first line beginning so
int g_left = 0;

void KELVANE_CALL LeavingSink(const char *line) {
  CaptureLogLine(line);
  if (g_leaveOn == nullptr || std::strncmp(line, g_leaveOn, std::strlen(g_leaveOn)) != 0) return;
  g_leaveOn = nullptr;
  ++g_left;
  longjmp(g_target, 1);
}

bool EnvironmentHas(const char *name, const char *value) {
  const char *actual = std::getenv(name);
  return actual != nullptr && std::strcmp(actual, value) == 0;
}

class SinkLeaves : public KelvaneGlTest {
 protected:
  void InitializeWithLeavingSink(const char *leaveOn) {
    g_leaveOn = leaveOn;
    g_left = 0;
    KelvaneOpenGL_InitInfo info = MakeInitInfo();
    info.logFn = LeavingSink;
    ASSERT_EQ(kv().Initialize(&info), 1);
  }

  // Frames until the sink leaves (at most `limit`); answers the frames run.
  int FramesUntilTheSinkLeaves(int limit) {
    const KelvaneOpenGL_FrameInfo frame = MakeFrameInfo(3);
    volatile int run = 0;
    if (setjmp(g_target) == 0) {
      while (run < limit) {
        run = run + 1;
        kv().OnFrame(&frame);
      }
    }
    return run;
  }

  int32_t BatchLeavingOnce() {
    const std::vector<BatchVertex> vertices = MakeRectTriangles(6, 8, 8, 32, 32, {0, 200, 0, 255});
    const KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, kWidth, kHeight);
    volatile int32_t answer = -1;
    if (setjmp(g_target) == 0) answer = kv().DrawBatch(&batch);
    return answer;
  }

  int32_t Batch() {
    const std::vector<BatchVertex> vertices = MakeRectTriangles(6, 8, 8, 32, 32, {0, 200, 0, 255});
    const KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, kWidth, kHeight);
    return kv().DrawBatch(&batch);
  }

  // Shutdown from the thread whose sink left, with its line, and Initialize again.
  void ExpectShutdownAndInitializeAgain() {
    ClearCapturedLines();
    kv().Shutdown();
    EXPECT_EQ(CapturedLines(), std::vector<std::string>{kShutdownLine});
    KelvaneOpenGL_State state{};
    state.size = sizeof state;
    EXPECT_EQ(kv().QueryState(&state), 0) << "Shutdown was refused";
    ClearCapturedLines();
    ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
    EXPECT_EQ(CapturedLines(), (std::vector<std::string>{kInitializedLine, kFallbackNoticeLine}));
  }
};

class SinkLeavesFromHeartbeat : public SinkLeaves {};

TEST_F(SinkLeavesFromHeartbeat, ThenFramesBatchesShutdownAndInitializeWork) {
  ASSERT_TRUE(WriteSettingsFile({{"DiagnosticHeartbeatFrames", "60"}}));
  ASSERT_NO_FATAL_FAILURE(InitializeWithLeavingSink(kHeartbeatLinePrefix));
  ASSERT_EQ(FramesUntilTheSinkLeaves(100), 60);
  ASSERT_EQ(g_left, 1) << "no heartbeat line";

  RunFrames(1);
  EXPECT_EQ(QueryStateOrFail().frames, 61) << "the frame after the exit was not counted";
  EXPECT_EQ(Batch(), 1);
  EXPECT_EQ(CountLinesEqual(kModernActiveLine), 1u);
  const KelvaneOpenGL_State state = QueryStateOrFail();
  EXPECT_EQ(state.modernDraws, 1);
  EXPECT_EQ(state.fallbacks, 0);
  ExpectShutdownAndInitializeAgain();
  EXPECT_EQ(Batch(), 1);
}

class SinkLeavesFromCompileFailure : public SinkLeaves {
 protected:
  void SetUp() override {
    if (!EnvironmentHas("MESA_GL_VERSION_OVERRIDE", "3.0") ||
        !EnvironmentHas("MESA_GLSL_VERSION_OVERRIDE", "130"))
      GTEST_SKIP() << "needs MESA_GL_VERSION_OVERRIDE=3.0 and MESA_GLSL_VERSION_OVERRIDE=130 "
                      "(ctest host.SinkLeavesFromCompileFailure)";
    ASSERT_NO_FATAL_FAILURE(SinkLeaves::SetUp());
    // Without this the version test would refuse the context before any shader.
    ASSERT_TRUE(WriteSettingsFile({{"RequireOpenGL33", "0"}}));
  }
};

// The batch that fails to build leaves with the line, before the backend
// has marked the context failed: the next batch builds once more (and sends
// the line again), later ones are declined silently. Frames are counted
// meanwhile, Shutdown sends its line, and after Initialize the build is tried
// again.
TEST_F(SinkLeavesFromCompileFailure, ThenFramesBatchesShutdownAndInitializeWork) {
  ASSERT_NO_FATAL_FAILURE(InitializeWithLeavingSink(kCompileFailedPrefix));
  EXPECT_EQ(BatchLeavingOnce(), -1) << "the batch returned";
  ASSERT_EQ(g_left, 1) << "no compile-failure line";

  RunFrames(4);
  KelvaneOpenGL_State state = QueryStateOrFail();
  EXPECT_EQ(state.frames, 4) << "frames after the exit were not counted";
  EXPECT_EQ(Batch(), 0);
  ClearCapturedLines();
  EXPECT_EQ(Batch(), 0);
  EXPECT_EQ(CapturedLines(), std::vector<std::string>{}) << "the failed context is not tried again";
  state = QueryStateOrFail();
  EXPECT_EQ(state.fallbacks, 2);

  ExpectShutdownAndInitializeAgain();
  EXPECT_EQ(Batch(), 0);
  EXPECT_EQ(CountLinesStartingWith("modern shader compile failed label=vertex"), 1u)
      << "Shutdown released the failed backend, so the build is tried again";
}

// A sink that leaves by a jump that restores registers only
// (__builtin_longjmp): no frame of the companion is told, so its record of
// the sending frame decides, word by word. Before it jumps, the sink finds
// that record on its own stack (the first run of as many equal words as the
// record holds, above the sink's frame) so that the test can lay a frame
// over it that writes a chosen word of it and nothing else. On x86 the jump
// also leaves the thread's SEH chain on the companion's abandoned frame, as
// it would on any frame that registers a handler; the test puts the chain
// back as such a host must.
constexpr size_t kRecordWords = 3072 / sizeof(uintptr_t);
void *g_registerJump[5];
// The run of equal words found: the record, and perhaps a word of the same
// token beside it (the claim keeps the token too).
uintptr_t *g_run = nullptr;
size_t g_runWords = 0;

__attribute__((noinline)) void FindRecordAbove(const volatile char *start) {
  const uintptr_t *word = reinterpret_cast<const uintptr_t *>(
      (reinterpret_cast<uintptr_t>(start) + sizeof(uintptr_t)) & ~(sizeof(uintptr_t) - 1));
  for (size_t i = 0; i < 16384 / sizeof(uintptr_t); ++i) {
    size_t run = 0;
    while (run < kRecordWords + 4 && word[i + run] == word[i] && word[i] != 0) ++run;
    if (run >= kRecordWords) {
      g_run = const_cast<uintptr_t *>(word + i);
      g_runWords = run;
      return;
    }
  }
}

void KELVANE_CALL RegisterOnlyLeavingSink(const char *line) {
  CaptureLogLine(line);
  if (g_leaveOn == nullptr || std::strncmp(line, g_leaveOn, std::strlen(g_leaveOn)) != 0) return;
  g_leaveOn = nullptr;
  ++g_left;
  volatile char here = 0;
  FindRecordAbove(&here);
  __builtin_longjmp(g_registerJump, 1);
}

#if defined(__i386__)
void *SehChain() {
  void *head;
  __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}
void SetSehChain(void *head) { __asm__ volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }
#else
void *SehChain() { return nullptr; }
void SetSehChain(void *) {}
#endif

// Initialize, whose greeting the sink leaves from; answers after the jump.
// Called from 1 KB further down, so that the record lies below the fixed
// frame of ShutdownBelowTheRecord, which takes this frame's place.
__attribute__((noinline)) void InitializeAndJumpBack(const KelvaneOpenGL_InitInfo &info) {
  volatile char room[1024];
  room[0] = 0;
  if (__builtin_setjmp(g_registerJump) == 0) Kelvane()->Initialize(&info);
  (void)room[0];
}

__attribute__((noinline)) bool ShutdownServed() {
  Kelvane()->Shutdown();
  KelvaneOpenGL_State state{};
  state.size = sizeof state;
  return Kelvane()->QueryState(&state) == 0;
}

// Shutdown from a frame laid over the whole run that writes only word
// `word` of it (none past its end), and whether it was served. Its own fixed
// frame is as small as the frame that called Initialize, so that it stays
// above the run; the block is only probed page by page (the probe writes
// back what it read).
__attribute__((noinline)) bool ShutdownBelowTheRecord(uintptr_t *run, size_t word, size_t words) {
  volatile char here = 0;
  const size_t span = static_cast<size_t>(reinterpret_cast<const volatile char *>(&here) -
                                          reinterpret_cast<char *>(run));
  volatile char *block = static_cast<volatile char *>(__builtin_alloca(span + 256));
  if (reinterpret_cast<uintptr_t>(block) >= reinterpret_cast<uintptr_t>(run)) return false;
  if (word < words) run[word] ^= 1u;
  return ShutdownServed();
}

class SinkLeavesByRegisterJump : public SinkLeaves {};

TEST_F(SinkLeavesByRegisterJump, TheRecordDecidesWordByWord) {
  // Words 1 and n - 2 of the run lie inside the record whichever end of the
  // run the claim's word is at.
  const struct {
    const char *name;
    bool lowEnd;
    bool write;
    bool served;
  } kCases[] = {
      {"nothing written over the record: still taken for the sink", false, false, false},
      {"a word at the record's low end written over", true, true, true},
      {"a word at the record's high end written over", false, true, true},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    g_leaveOn = kInitializedLine;
    g_left = 0;
    g_run = nullptr;
    g_runWords = 0;
    KelvaneOpenGL_InitInfo info = MakeInitInfo();
    info.logFn = RegisterOnlyLeavingSink;
    void *chain = SehChain();
    InitializeAndJumpBack(info);
    SetSehChain(chain);
    // Before anything else: a call from here goes deeper and writes there.
    const size_t word = !c.write ? g_runWords : c.lowEnd ? 1 : g_runWords - 2;
    const bool served = g_run != nullptr && ShutdownBelowTheRecord(g_run, word, g_runWords);
    ASSERT_EQ(g_left, 1) << "no greeting";
    ASSERT_NE(g_run, nullptr) << "the sending frame's record was not found above the sink";
    ASSERT_LE(g_runWords, kRecordWords + 2) << "more equal words than the record and the claim";
    EXPECT_EQ(served, c.served);
    // From here, above the record, every call is served.
    ClearCapturedLines();
    kv().Shutdown();
    ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  }
  ExpectShutdownAndInitializeAgain();
}

}  // namespace
}  // namespace kvtest
