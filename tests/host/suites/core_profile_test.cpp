// Contexts without the fixed-function pipeline on the real driver: a core
// profile (wglCreateContextAttribsARB, debug), and the forward-compatible
// 3.0 and 3.1 requests (which Mesa answers with a 4.5 core context whose
// GL_CONTEXT_FLAGS has the forward-compatible bit). With both badges on and
// batches offered, the library declines every batch, skips the badges, says
// so in one line, leaves the host's state as it found it and raises no GL
// error at all. Errors are watched through the driver's debug output, which
// reports every error as it happens (glGetError would show only the first).
//
// Then a host with a core and a compatibility context, presented alternately
// on one thread, or current on two threads at once: one core line, the
// badges on the compatibility context only, and batches drawn there.
#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <windows.h>
#include <GL/gl.h>
#include <GL/wglext.h>

#include "batch_support.h"
#include "gl_state_recorder.h"
#include "gl_window.h"
#include "host_gl.h"
#include "readback.h"

namespace kvtest {
namespace {

const char kCoreLine[] =
    "core profile context: modern backend and diagnostic badges unavailable; legacy renderer "
    "retained";
const Rgba kBlue = {0, 0, 255, 255};

// The debug messages of type error that one context reported while watched;
// each context has its own, so two threads never share one.
struct DebugErrors {
  std::atomic<bool> watching{false};
  std::vector<std::string> messages;
};

void APIENTRY OnDebugMessage(GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar *message,
                             const void *user) {
  auto *errors = static_cast<DebugErrors *>(const_cast<void *>(user));
  if (errors->watching.load() && type == GL_DEBUG_TYPE_ERROR)
    errors->messages.emplace_back(message);
}

// Synchronous debug output for the current context, into `errors`.
bool WatchDebugOutput(DebugErrors *errors) {
  auto callback = GlProc<PFNGLDEBUGMESSAGECALLBACKPROC>("glDebugMessageCallback");
  if (callback == nullptr) return false;
  glEnable(GL_DEBUG_OUTPUT);
  glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  callback(OnDebugMessage, errors);
  return true;
}

// A context request: version and either the core profile or the
// forward-compatible flag, always with the debug flag.
struct Request {
  const char *name;
  int major, minor;
  bool coreProfile;
  bool forwardCompatible;
};

// With the fixture's context current (the ARB entry point needs one).
HGLRC CreateRequested(HDC dc, const Request &request) {
  auto create = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
      reinterpret_cast<void *>(wglGetProcAddress("wglCreateContextAttribsARB")));
  if (create == nullptr) return nullptr;
  std::vector<int> attributes = {WGL_CONTEXT_MAJOR_VERSION_ARB, request.major,
                                 WGL_CONTEXT_MINOR_VERSION_ARB, request.minor,
                                 WGL_CONTEXT_FLAGS_ARB,
                                 WGL_CONTEXT_DEBUG_BIT_ARB |
                                     (request.forwardCompatible
                                          ? WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB
                                          : 0)};
  if (request.coreProfile) {
    attributes.push_back(WGL_CONTEXT_PROFILE_MASK_ARB);
    attributes.push_back(WGL_CONTEXT_CORE_PROFILE_BIT_ARB);
  }
  attributes.push_back(0);
  return create(dc, nullptr, attributes.data());
}

// Whether the badges' square shows anything but the clear colour (black):
// a pixel of the diagnostic badge's first bar, under the probe badge too.
bool BadgeShows(const Image &image) {
  const uint8_t *p = image.At(30, 22);
  return p[0] != 0 || p[1] != 0 || p[2] != 0;
}

bool BatchShows(const Image &image) {
  const uint8_t *p = image.At(116, 116);
  return p[2] > 200 && p[0] < 50 && p[1] < 50;
}

void ClearFrame(int width, int height) {
  glViewport(0, 0, width, height);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

class CoreProfileBed : public KelvaneGlTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KelvaneGlTest::SetUp());
    ASSERT_TRUE(WriteSettingsFile({{"DiagnosticOverlay", "1"},
                                   {"BackendProbeOverlay", "1"},
                                   {"RequireDedicatedGpuForBackendProbe", "0"}}));
  }

  // The library shuts down with the fixture's context current, where the
  // backend's objects are; the requested contexts go after it.
  void TearDown() override {
    window_.MakeCurrent(context_);
    KelvaneGlTest::TearDown();
    for (HGLRC context : created_) wglDeleteContext(context);
  }

  // A core debug context of the newest version the driver offers (softpipe
  // stops at 3.3), made current with its debug output watched.
  HGLRC MakeCoreContext(DebugErrors *errors) {
    for (auto [major, minor] : {std::pair{4, 5}, std::pair{3, 3}, std::pair{3, 2}}) {
      HGLRC context = Create({"core", major, minor, true, false});
      if (context != nullptr) {
        EXPECT_TRUE(window_.MakeCurrent(context));
        EXPECT_TRUE(WatchDebugOutput(errors));
        return context;
      }
    }
    ADD_FAILURE() << "no core debug context of version 3.2 or later";
    return nullptr;
  }

  HGLRC Create(const Request &request) {
    HGLRC context = CreateRequested(window_.dc(), request);
    if (context != nullptr) created_.push_back(context);
    return context;
  }

  // A host state away from the defaults, in core-profile calls only.
  void ApplyHostState() {
    auto genVertexArrays = GlProc<PFNGLGENVERTEXARRAYSPROC>("glGenVertexArrays");
    auto bindVertexArray = GlProc<PFNGLBINDVERTEXARRAYPROC>("glBindVertexArray");
    auto blendFuncSeparate = GlProc<PFNGLBLENDFUNCSEPARATEPROC>("glBlendFuncSeparate");
    ASSERT_TRUE(genVertexArrays && bindVertexArray && blendFuncSeparate);
    GLuint vertexArray = 0;
    genVertexArrays(1, &vertexArray);
    bindVertexArray(vertexArray);
    glDisable(GL_BLEND);
    blendFuncSeparate(GL_ONE, GL_ZERO, GL_DST_COLOR, GL_ONE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_GEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(3, 4, 100, 90);
  }

  // Runs `call` with `errors` watched and answers the errors seen.
  template <typename Call>
  static std::vector<std::string> Watched(DebugErrors &errors, Call call) {
    errors.messages.clear();
    errors.watching.store(true);
    call();
    errors.watching.store(false);
    return errors.messages;
  }

  std::vector<HGLRC> created_;
};

// --- One context without the fixed-function pipeline ------------------------

class CoreLikeContext : public CoreProfileBed, public ::testing::WithParamInterface<Request> {};

TEST_P(CoreLikeContext, DeclinesBatchesSkipsBadgesAndLeavesStateAndErrorsAlone) {
  const Request &request = GetParam();
  DebugErrors errors;
  HGLRC context = Create(request);
  ASSERT_NE(context, nullptr) << "the driver refused the request";
  ASSERT_TRUE(window_.MakeCurrent(context));
  ASSERT_TRUE(WatchDebugOutput(&errors));
  GLint flags = 0;
  GLint mask = 0;
  glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
  if (request.forwardCompatible)
    ASSERT_NE(flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT, 0) << "flags " << flags;
  else
    ASSERT_NE(mask & GL_CONTEXT_CORE_PROFILE_BIT, 0) << "mask " << mask;

  ASSERT_NO_FATAL_FAILURE(ApplyHostState());
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  const std::vector<BatchVertex> vertices = MakeRectTriangles(6, 0, 0, 32, 32, kBlue);
  const KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, kWidth, kHeight);
  const GlState before = RecordGlState();

  std::vector<std::string> raised;
  for (int frame = 0; frame < 5; ++frame) {
    int32_t drawn = -1;
    for (const std::string &error : Watched(errors, [&] { drawn = kv().DrawBatch(&batch); }))
      raised.push_back("DrawBatch: " + error);
    EXPECT_EQ(drawn, 0) << "frame " << frame;
    const KelvaneOpenGL_FrameInfo info = MakeFrameInfo(1);
    for (const std::string &error : Watched(errors, [&] { kv().OnFrame(&info); }))
      raised.push_back("OnFrame: " + error);
    const std::string changed = DescribeGlStateDiff(before, RecordGlState());
    ASSERT_TRUE(changed.empty()) << "frame " << frame << " changed the host's state:\n" << changed;
  }
  EXPECT_TRUE(raised.empty()) << raised.size() << " errors, the first: " << raised[0];

  EXPECT_EQ(CountLinesEqual(kCoreLine), 1u);
  EXPECT_EQ(CountLinesStartingWith("diagnostic overlay"), 0u);
  EXPECT_EQ(CountLinesStartingWith("legacy VBO probe"), 0u);
  EXPECT_EQ(CountLinesStartingWith("modern "), 0u);
  const KelvaneOpenGL_State state = QueryStateOrFail();
  EXPECT_EQ(state.fallbacks, 5);
  EXPECT_EQ(state.modernDraws, 0);
  EXPECT_EQ(state.modernActive, 0u);
  EXPECT_EQ(state.frames, 5);
  // Read without the fixed-function queries: no unit count, the extension
  // bits (framebuffer objects at least, core in 3.0) from the names.
  EXPECT_EQ(state.textureUnits, 0u);
  EXPECT_NE(state.capabilityMask & 0x02u, 0u) << "mask " << state.capabilityMask;
}

INSTANTIATE_TEST_SUITE_P(Requests, CoreLikeContext,
                         ::testing::Values(Request{"Core33", 3, 3, true, false},
                                           Request{"ForwardCompatible30", 3, 0, false, true},
                                           Request{"ForwardCompatible31", 3, 1, false, true}),
                         [](const ::testing::TestParamInfo<Request> &info) {
                           return std::string(info.param.name);
                         });

// --- A core and a compatibility context ---------------------------------------

class CoreProfile : public CoreProfileBed {};

TEST_F(CoreProfile, AlternatingWithACompatibilityContextReportsOnceAndDrawsOnTheOther) {
  DebugErrors errors;
  HGLRC core = MakeCoreContext(&errors);
  ASSERT_NE(core, nullptr);
  ASSERT_TRUE(window_.MakeCurrent(context_));
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  const std::vector<BatchVertex> vertices = MakeRectTriangles(6, 100, 100, 32, 32, kBlue);
  const KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, kWidth, kHeight);
  const KelvaneOpenGL_FrameInfo info = MakeFrameInfo(1);

  std::vector<std::string> failures;
  std::vector<std::string> raised;
  for (int frame = 0; frame < 100; ++frame) {
    const bool onCore = frame % 2 == 0;
    ASSERT_TRUE(window_.MakeCurrent(onCore ? core : context_));
    ClearFrame(kWidth, kHeight);
    int32_t drawn = -1;
    for (const std::string &error : Watched(errors, [&] {
           drawn = kv().DrawBatch(&batch);
           kv().OnFrame(&info);
         }))
      raised.push_back(error);
    const Image image = ReadBackBuffer(kWidth, kHeight);
    const std::string where = "frame " + std::to_string(frame) + (onCore ? " (core)" : "");
    if (drawn != (onCore ? 0 : 1)) failures.push_back(where + ": DrawBatch answered " + std::to_string(drawn));
    if (BadgeShows(image) == onCore) failures.push_back(where + ": badges " + (onCore ? "drawn" : "missing"));
    if (BatchShows(image) == onCore) failures.push_back(where + ": batch " + (onCore ? "drawn" : "missing"));
  }
  EXPECT_TRUE(failures.empty()) << failures.size() << " wrong frames, the first: " << failures[0];
  EXPECT_TRUE(raised.empty()) << raised.size() << " errors on the core context, the first: "
                              << raised[0];
  EXPECT_EQ(CountLinesEqual(kCoreLine), 1u);
  EXPECT_EQ(CountLinesStartingWith("diagnostic overlay enabled"), 1u);
  // The core context never took the backend over: built once.
  EXPECT_EQ(CountLinesStartingWith("modern backend ACTIVE"), 1u);
  ASSERT_TRUE(window_.MakeCurrent(context_));
  const KelvaneOpenGL_State state = QueryStateOrFail();
  EXPECT_EQ(state.frames, 100);
  EXPECT_EQ(state.modernDraws, 50);
  EXPECT_EQ(state.fallbacks, 50);
}

// Each thread has its own window and context current and calls OnFrame
// while the other does: the badges show on the compatibility context's
// window on every frame, never on the core context's, which sees no error.
TEST_F(CoreProfile, TwoThreadsWithTwoContextsDrawBadgesOnTheCompatibilityContextOnly) {
  constexpr int kFrames = 200;
  GlWindow coreWindow;
  std::string error;
  ASSERT_TRUE(coreWindow.Create(kWidth, kHeight, &error)) << error;
  HGLRC core = coreWindow.CreateAttribsContext(4, 5, true, true);
  if (core == nullptr) core = coreWindow.CreateAttribsContext(3, 3, true, true);
  ASSERT_NE(core, nullptr);
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  // Two drivers of the matrix fail two threads that render at the same time:
  // virgl's test server drops the client ("lost connection to rendering
  // server"), and zink (Mesa 22.3.6, on lavapipe) once lost one frame's
  // pixels on a loaded machine. There the threads take turns frame by frame,
  // each still with its own context current; llvmpipe and softpipe overlap.
  const std::string renderer = GlText(GL_RENDERER);
  const bool takeTurns = renderer.rfind("virgl", 0) == 0 || renderer.rfind("zink", 0) == 0;
  GlWindow::ReleaseCurrent();

  DebugErrors coreErrors;
  std::atomic<bool> go{false};
  std::atomic<int> turn{0};
  int coreBadges = -1;
  int compatibilityBadges = -1;
  auto run = [&](GlWindow &window, HGLRC context, DebugErrors *errors, int *badges, int self) {
    if (!window.MakeCurrent(context)) return;
    if (errors != nullptr && !WatchDebugOutput(errors)) return;
    while (!go.load()) std::this_thread::yield();
    int shown = 0;
    const KelvaneOpenGL_FrameInfo info = MakeFrameInfo(errors != nullptr ? 2 : 3);
    for (int frame = 0; frame < kFrames; ++frame) {
      while (takeTurns && turn.load() != self) std::this_thread::yield();
      ClearFrame(kWidth, kHeight);
      // Only the library's own calls are watched (the read-back is the test's).
      if (errors != nullptr) errors->watching.store(true);
      kv().OnFrame(&info);
      if (errors != nullptr) errors->watching.store(false);
      shown += BadgeShows(ReadBackBuffer(kWidth, kHeight)) ? 1 : 0;
      if (takeTurns) turn.store(1 - self);
    }
    *badges = shown;
    GlWindow::ReleaseCurrent();
  };
  std::thread coreThread(run, std::ref(coreWindow), core, &coreErrors, &coreBadges, 0);
  std::thread compatibilityThread(run, std::ref(window_), context_, nullptr, &compatibilityBadges,
                                  1);
  go.store(true);
  coreThread.join();
  compatibilityThread.join();
  ASSERT_TRUE(window_.MakeCurrent(context_));

  EXPECT_EQ(coreBadges, 0);
  EXPECT_EQ(compatibilityBadges, kFrames);
  EXPECT_TRUE(coreErrors.messages.empty())
      << coreErrors.messages.size() << " errors on the core context, the first: "
      << coreErrors.messages[0];
  EXPECT_EQ(CountLinesEqual(kCoreLine), 1u);
  const KelvaneOpenGL_State state = QueryStateOrFail();
  EXPECT_EQ(state.frames, 2 * kFrames);
}

}  // namespace
}  // namespace kvtest
