// GpuDebugAnnotations on the real driver: with the key on, the library's
// program, vertex array, batch buffer and probe buffer carry labels that
// glGetObjectLabel reads back, and a debug callback installed by the host
// sees one push and one pop (third-party source, the batch's or badge's
// message) around each batch and each badge. The host's debug group stack is
// as deep after every export as before, also from inside a host group and
// with the stack full (the library then draws without a group), and no GL
// error is raised. With the key off: no label and no group.
//
// Suite GpuDebugAnnotationsWithoutKhrDebug runs with GL_KHR_debug hidden
// (registered in tests/host/CMakeLists.txt with a version below 4.3): the
// key is on and nothing changes.
//
// The contexts are fresh and the tests make no objects of their own before
// scanning, so every program, vertex array and buffer among the first names
// is one the library made.
#include <windows.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "batch_support.h"
#include "gl_state_recorder.h"
#include "host_gl.h"
#include "unusual_host_state.h"

namespace kvtest {
namespace {

constexpr GLuint kScannedNames = 256;
const Rgba kTeal = {0, 128, 128, 200};

// A group notice the host's debug callback received.
struct Notice {
  GLenum source;
  GLenum type;
  std::string message;
  bool operator==(const Notice &o) const {
    return source == o.source && type == o.type && message == o.message;
  }
};

std::ostream &operator<<(std::ostream &out, const Notice &n) {
  return out << (n.type == GL_DEBUG_TYPE_PUSH_GROUP ? "push " : "pop ") << std::hex << "0x"
             << n.source << std::dec << " \"" << n.message << "\"";
}

// What the host's callback kept: group notices and error messages.
struct DebugLog {
  std::vector<Notice> groups;
  std::vector<std::string> errors;
};

void APIENTRY OnDebugMessage(GLenum source, GLenum type, GLuint, GLenum, GLsizei length,
                             const GLchar *message, const void *user) {
  auto *log = static_cast<DebugLog *>(const_cast<void *>(user));
  const std::string text = length >= 0 ? std::string(message, static_cast<size_t>(length))
                                       : std::string(message);
  if (type == GL_DEBUG_TYPE_PUSH_GROUP || type == GL_DEBUG_TYPE_POP_GROUP)
    log->groups.push_back({source, type, text});
  if (type == GL_DEBUG_TYPE_ERROR) log->errors.push_back(text);
}

Notice Push(const std::string &message) {
  return {GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_TYPE_PUSH_GROUP, message};
}
Notice Pop(const std::string &message) {
  return {GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_TYPE_POP_GROUP, message};
}
std::vector<Notice> Around(const std::string &message) { return {Push(message), Pop(message)}; }

std::string BatchMessage(uint32_t vertices) {
  return "KelvaneOpenGL batch (" + std::to_string(vertices) + " vertices)";
}

GLint StackDepth() {
  GLint depth = -1;
  glGetIntegerv(GL_DEBUG_GROUP_STACK_DEPTH, &depth);
  return depth;
}

class GpuDebugAnnotations : public KelvaneGlTest {
 protected:
  // Writes the settings (both badges on, also on a software renderer),
  // initializes, and installs the host's synchronous debug callback.
  void Start(bool annotations) {
    ASSERT_TRUE(WriteSettingsFile({{"GpuDebugAnnotations", annotations ? "1" : "0"},
                                   {"DiagnosticOverlay", "1"},
                                   {"BackendProbeOverlay", "1"},
                                   {"RequireDedicatedGpuForBackendProbe", "0"}}));
    ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
    pushDebugGroup_ = GlProc<PFNGLPUSHDEBUGGROUPPROC>("glPushDebugGroup");
    popDebugGroup_ = GlProc<PFNGLPOPDEBUGGROUPPROC>("glPopDebugGroup");
    getObjectLabel_ = GlProc<PFNGLGETOBJECTLABELPROC>("glGetObjectLabel");
    auto callback = GlProc<PFNGLDEBUGMESSAGECALLBACKPROC>("glDebugMessageCallback");
    ASSERT_TRUE(pushDebugGroup_ && popDebugGroup_ && getObjectLabel_ && callback);
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    callback(OnDebugMessage, &log_);
    ASSERT_EQ(DrainGlErrors(), static_cast<GLenum>(GL_NO_ERROR));
  }

  int32_t DrawBatchOf(uint32_t vertices) {
    const std::vector<BatchVertex> triangles = MakeRectTriangles(vertices, 4, 4, 40, 30, kTeal);
    const KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(triangles, 64, 48);
    return kv().DrawBatch(&batch);
  }

  // The labels of the objects alive in the current context, as (kind, label).
  std::set<std::pair<std::string, std::string>> Labels() {
    const struct {
      const char *kind;
      GLenum identifier;
      PFNGLISPROGRAMPROC is;
    } kinds[] = {{"program", GL_PROGRAM, Gl().IsProgram},
                 {"vertex array", GL_VERTEX_ARRAY, Gl().IsVertexArray},
                 {"buffer", GL_BUFFER, Gl().IsBuffer}};
    std::set<std::pair<std::string, std::string>> labels;
    for (const auto &k : kinds) {
      for (GLuint name = 1; name <= kScannedNames; ++name) {
        if (!k.is(name)) continue;
        char label[256] = {};
        GLsizei length = 0;
        getObjectLabel_(k.identifier, name, sizeof label, &length, label);
        labels.insert({k.kind, std::string(label, static_cast<size_t>(length))});
      }
    }
    return labels;
  }

  PFNGLPUSHDEBUGGROUPPROC pushDebugGroup_ = nullptr;
  PFNGLPOPDEBUGGROUPPROC popDebugGroup_ = nullptr;
  PFNGLGETOBJECTLABELPROC getObjectLabel_ = nullptr;
  DebugLog log_;
};

// The companion's four objects in a context where it drew and both badges
// were on, by kind and label.
const std::set<std::pair<std::string, std::string>> kEveryLabel = {
    {"program", "KelvaneOpenGL batch program"},
    {"vertex array", "KelvaneOpenGL batch vertex array"},
    {"buffer", "KelvaneOpenGL batch buffer"},
    {"buffer", "KelvaneOpenGL probe buffer"}};

TEST_F(GpuDebugAnnotations, EveryObjectCarriesItsLabel) {
  ASSERT_NO_FATAL_FAILURE(Start(true));
  ASSERT_EQ(DrawBatchOf(6), 1);
  RunFrames(2);
  ASSERT_EQ(DrawBatchOf(6), 1);

  EXPECT_EQ(Labels(), kEveryLabel);
  EXPECT_EQ(log_.errors, std::vector<std::string>{});
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GpuDebugAnnotations, KeyOffLeavesObjectsUnlabelledAndPushesNoGroup) {
  ASSERT_NO_FATAL_FAILURE(Start(false));
  ASSERT_EQ(DrawBatchOf(6), 1);
  RunFrames(2);

  const std::set<std::pair<std::string, std::string>> unlabelled = {
      {"program", ""}, {"vertex array", ""}, {"buffer", ""}};
  EXPECT_EQ(Labels(), unlabelled);
  EXPECT_EQ(log_.groups, std::vector<Notice>{});
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Objects made while the key was 0 are labelled at their first use once it
// is 1: here a new Initialize reads the key, and keeps the objects.
TEST_F(GpuDebugAnnotations, ObjectsMadeWithTheKeyOffAreLabelledWhenItComesOn) {
  ASSERT_NO_FATAL_FAILURE(Start(false));
  ASSERT_EQ(DrawBatchOf(6), 1);
  RunFrames(1);
  const LiveNames made = FindLiveNames();

  ASSERT_TRUE(WriteSettingsFile({{"GpuDebugAnnotations", "1"},
                                 {"DiagnosticOverlay", "1"},
                                 {"BackendProbeOverlay", "1"},
                                 {"RequireDedicatedGpuForBackendProbe", "0"}}));
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  ASSERT_EQ(DrawBatchOf(6), 1);
  RunFrames(1);

  const LiveNames now = FindLiveNames();
  EXPECT_EQ(now.buffers, made.buffers) << "the same objects, none made anew";
  EXPECT_EQ(now.vertexArrays, made.vertexArrays);
  EXPECT_EQ(Labels(), kEveryLabel);
  EXPECT_EQ(log_.errors, std::vector<std::string>{});
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GpuDebugAnnotations, OnePushAndPopPerBatchAndPerBadge) {
  ASSERT_NO_FATAL_FAILURE(Start(true));
  std::vector<Notice> expected;
  for (uint32_t vertices : {3u, 6u, 600u}) {
    ASSERT_EQ(DrawBatchOf(vertices), 1);
    const std::vector<Notice> group = Around(BatchMessage(vertices));
    expected.insert(expected.end(), group.begin(), group.end());
  }
  EXPECT_EQ(log_.groups, expected);

  log_.groups.clear();
  RunFrames(1);
  expected = Around("KelvaneOpenGL diagnostic badge");
  const std::vector<Notice> probe = Around("KelvaneOpenGL probe badge");
  expected.insert(expected.end(), probe.begin(), probe.end());
  EXPECT_EQ(log_.groups, expected);
  EXPECT_EQ(log_.errors, std::vector<std::string>{});
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GpuDebugAnnotations, StackDepthIsKeptByEveryExport) {
  ASSERT_NO_FATAL_FAILURE(Start(true));
  GLint maxDepth = 0;
  glGetIntegerv(GL_MAX_DEBUG_GROUP_STACK_DEPTH, &maxDepth);
  ASSERT_GE(maxDepth, 64);  // the least GL_KHR_debug allows a driver

  const struct {
    const char *name;
    GLint hostGroups;  // pushed by the host before the exports
  } cases[] = {{"outside any host group", 0},
               {"inside a host group", 1},
               {"with the stack full", maxDepth - 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (GLint i = 0; i < c.hostGroups; ++i)
      pushDebugGroup_(GL_DEBUG_SOURCE_APPLICATION, 7, -1, "host group");
    const GLint depth = StackDepth();
    ASSERT_EQ(depth, 1 + c.hostGroups);
    log_.groups.clear();

    QueryStateOrFail();
    EXPECT_EQ(StackDepth(), depth) << "after QueryState";
    EXPECT_EQ(DrawBatchOf(6), 1) << "drawn with or without a group";
    EXPECT_EQ(StackDepth(), depth) << "after DrawBatch";
    RunFrames(1);
    EXPECT_EQ(StackDepth(), depth) << "after OnFrame";
    kv().Shutdown();
    EXPECT_EQ(StackDepth(), depth) << "after Shutdown";
    EXPECT_EQ(kv().Handshake(kAbiVersion, kMinHostVersion), kHandshakeAnswer);
    EXPECT_EQ(StackDepth(), depth) << "after Handshake";
    ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
    EXPECT_EQ(StackDepth(), depth) << "after Initialize";

    // Three groups (a batch, two badges) where there was room, none where not.
    const size_t companionPushes = c.hostGroups + 1 < maxDepth ? 3u : 0u;
    size_t pushes = 0;
    for (const Notice &n : log_.groups)
      if (n.type == GL_DEBUG_TYPE_PUSH_GROUP && n.source == GL_DEBUG_SOURCE_THIRD_PARTY) ++pushes;
    EXPECT_EQ(pushes, companionPushes);
    EXPECT_EQ(log_.errors, std::vector<std::string>{});
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    for (GLint i = 0; i < c.hostGroups; ++i) popDebugGroup_();
    EXPECT_EQ(StackDepth(), 1) << "the host's own groups are its to pop";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(GpuDebugAnnotations, HostStateIsKeptWithTheKeyOn) {
  ASSERT_NO_FATAL_FAILURE(Start(true));
  UnusualHostState host;
  std::string error;
  ASSERT_TRUE(host.Apply(&error)) << error;
  const GlState before = RecordGlState();
  ASSERT_EQ(DrawBatchOf(600), 1);
  RunFrames(1);
  ASSERT_EQ(DrawBatchOf(6), 1);
  EXPECT_EQ(DescribeGlStateDiff(before, RecordGlState()), "");
  EXPECT_EQ(log_.groups.size(), 8u) << "four groups, each pushed and popped";
  EXPECT_EQ(log_.errors, std::vector<std::string>{});
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Run with MESA_EXTENSION_OVERRIDE=-GL_KHR_debug and a GL version below 4.3.
// Wine's wglGetProcAddress then answers null for the three entry points, as
// it does for every function of an extension the context lacks; a driver that
// resolves them anyway is the native suite's DebugAnnotationsTest.
class GpuDebugAnnotationsWithoutKhrDebug : public KelvaneGlTest {
 protected:
  // What one run of batches and frames on a fresh context leaves: the GL
  // error after each step, the host state's changes and the picture.
  struct Outcome {
    std::vector<GLenum> errors;
    std::string stateChanges;
    Image picture;
  };

  Outcome Run(const char *annotations) {
    Outcome outcome;
    HGLRC context = window_.CreateLegacyContext();
    EXPECT_TRUE(window_.MakeCurrent(context));
    EXPECT_TRUE(WriteSettingsFile({{"GpuDebugAnnotations", annotations},
                                   {"DiagnosticOverlay", "1"},
                                   {"BackendProbeOverlay", "1"},
                                   {"RequireDedicatedGpuForBackendProbe", "0"}}));
    InitializeOrFail();
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    DrainGlErrors();
    const GlState before = RecordGlState();
    const std::vector<BatchVertex> triangles = MakeRectTriangles(6, 4, 4, 40, 30, kTeal);
    const KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(triangles, 64, 48);
    EXPECT_EQ(kv().DrawBatch(&batch), 1);
    outcome.errors.push_back(DrainGlErrors());
    RunFrames(2);
    outcome.errors.push_back(DrainGlErrors());
    EXPECT_EQ(kv().DrawBatch(&batch), 1);
    outcome.errors.push_back(DrainGlErrors());
    outcome.stateChanges = DescribeGlStateDiff(before, RecordGlState());
    outcome.picture = ReadBackBuffer(kWidth, kHeight);
    kv().Shutdown();
    window_.DestroyContext(context);
    return outcome;
  }
};

// The same batches and frames with the key off and on, each on a context of
// its own, end the same way: the key changes nothing where GL_KHR_debug is
// missing.
TEST_F(GpuDebugAnnotationsWithoutKhrDebug, KeyOnChangesNothing) {
  const std::string version = GlText(GL_VERSION);
  const std::string extensions = " " + GlText(GL_EXTENSIONS) + " ";
  ASSERT_LT(version, "4.3") << "the environment should give a version below 4.3";
  ASSERT_EQ(extensions.find(" GL_KHR_debug "), std::string::npos) << "GL_KHR_debug is listed";

  const Outcome off = Run("0");
  const Outcome on = Run("1");
  EXPECT_EQ(on.errors, off.errors);
  EXPECT_EQ(on.stateChanges, off.stateChanges);
  EXPECT_EQ(on.stateChanges, "");
  EXPECT_TRUE(on.picture.rgba == off.picture.rgba) << "the pictures differ";
}

}  // namespace
}  // namespace kvtest
