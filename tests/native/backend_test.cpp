// Activation of the modern backend on the current context: the exact calls
// of a successful build, each way a build fails with its lines and what is
// deleted, one line per context, a set per context found again on every
// return, and what Shutdown deletes and keeps.
#include <string.h>

#include <string>
#include <vector>

#include "base/runtime.h"
#include "gl/gl_api.h"
#include "modern/backend.h"
#include "native_fixture.h"
#include "settings/settings.h"

namespace {


const char kActive[] =
    "modern backend ACTIVE: OpenGL 3.3 shader + dynamic VBO + VAO; Kelvane overlay batches only";
const char kBelow33[] =
    "modern backend unavailable: current context is below OpenGL 3.3; legacy renderer retained";
const char kEntryPointsMissing[] =
    "modern backend unavailable: required shader/VBO/VAO entry points missing; legacy renderer "
    "retained";
const char kProgramFailed[] =
    "modern backend unavailable: GLSL 3.30 program creation failed; legacy renderer retained";

bool ModernTableEmpty(const kv::ModernBackendState &backend) {
  kv::ModernGlApi empty = {};
  return memcmp(&backend.gl, &empty, sizeof empty) == 0;
}

// The table's bytes, to show that a call changed nothing in it.
std::vector<char> TableBytes() {
  const char *bytes = reinterpret_cast<const char *>(&kv::g_contextRecords);
  return std::vector<char>(bytes, bytes + sizeof kv::g_contextRecords);
}

class BackendTest : public NativeTest {
 protected:
  void SetUp() override {
    NativeTest::SetUp();
    InitializeCompanion();
    // The caller's bindings, which the layout recording must put back.
    standin::SetInteger(GL_VERTEX_ARRAY_BINDING, 9);
    standin::SetInteger(GL_ARRAY_BUFFER_BINDING, 7);
  }

  // A context on which activation has failed is left alone from then on.
  static void ExpectFailedAndLeftAlone(uintptr_t context) {
    const kv::ContextRecord *record = RecordOf(context);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->backend.failed, 1);
    EXPECT_EQ(record->readyContext.load(), nullptr);
    EXPECT_TRUE(ModernTableEmpty(record->backend));
    standin::ClearCalls();
    size_t lines = Lines().size();
    EXPECT_FALSE(EnsureBackend());
    EXPECT_EQ(standin::Calls(), std::vector<std::string>{"wglGetCurrentContext()"});
    EXPECT_EQ(Lines().size(), lines);
  }
};

TEST_F(BackendTest, ActivationMakesTheseCallsInThisOrder) {
  ASSERT_TRUE(EnsureBackend());

  // A look for the context's record (with the tick the visit begins at),
  // the profile (version, context flags, profile mask) of a context that
  // has none, then the version test, the 28 entry points and the store's
  // size query.
  std::vector<std::string> expected = {"wglGetCurrentContext()", "GetTickCount()",
                                       "glGetString(0x1F02)",    "glGetIntegerv(0x821E)",
                                       "glGetIntegerv(0x9126)",  "glGetString(0x1F02)"};
  for (const char *name :
       {"glGenBuffers", "glBindBuffer", "glBufferData", "glDeleteBuffers", "glBufferSubData",
        "glCreateShader", "glShaderSource", "glCompileShader", "glGetShaderiv",
        "glGetShaderInfoLog", "glDeleteShader", "glCreateProgram", "glAttachShader",
        "glBindAttribLocation", "glLinkProgram", "glGetProgramiv", "glGetProgramInfoLog",
        "glUseProgram", "glDeleteProgram", "glGetUniformLocation", "glUniform2f", "glUniform1i",
        "glGenVertexArrays", "glBindVertexArray", "glDeleteVertexArrays",
        "glEnableVertexAttribArray", "glVertexAttribPointer", "glActiveTexture"})
    expected.push_back(std::string("wglGetProcAddress(") + name + ")");
  expected.push_back("wglGetProcAddress(glGetBufferParameteriv)");
  for (const char *call : {
           "glCreateShader(0x8B31)", "glShaderSource(301,1,null)", "glCompileShader(301)",
           "glGetShaderiv(301,0x8B81)",
           "glCreateShader(0x8B30)", "glShaderSource(302,1,null)", "glCompileShader(302)",
           "glGetShaderiv(302,0x8B81)",
           "glCreateProgram()", "glAttachShader(401,301)", "glAttachShader(401,302)",
           "glBindAttribLocation(401,0,aPos)", "glBindAttribLocation(401,1,aUV)",
           "glBindAttribLocation(401,2,aColor)", "glLinkProgram(401)",
           "glGetProgramiv(401,0x8B82)", "glDeleteShader(301)", "glDeleteShader(302)",
           "glGetUniformLocation(401,uViewport)", "glGetUniformLocation(401,uTexture)",
           "glGetUniformLocation(401,uTextured)",
           "glGenVertexArrays(1)", "glGenBuffers(1)",
           "glGetIntegerv(0x85B5)", "glGetIntegerv(0x8894)",
           "glBindVertexArray(201)", "glBindBuffer(0x8892,101)",
           "glEnableVertexAttribArray(0)", "glEnableVertexAttribArray(1)",
           "glEnableVertexAttribArray(2)",
           "glVertexAttribPointer(0,2,0x1406,0,20,0)",
           "glVertexAttribPointer(1,2,0x1406,0,20,8)",
           "glVertexAttribPointer(2,4,0x1401,1,20,16)",
           "glBindBuffer(0x8892,7)", "glBindVertexArray(9)"})
    expected.push_back(call);
  expected.push_back(std::string("sink:") + kActive);
  EXPECT_EQ(standin::Calls(), expected);

  const kv::ContextRecord *record = RecordOf(0x1);
  ASSERT_NE(record, nullptr);
  const kv::ModernBackendState &backend = record->backend;
  EXPECT_EQ(backend.program, 401u);
  EXPECT_EQ(backend.vbo, 101u);
  EXPECT_EQ(backend.vao, 201u);
  EXPECT_EQ(backend.vboCapacityBytes, 0u);  // the first batch allocates the store
  EXPECT_EQ(backend.locViewport, 0);
  EXPECT_EQ(backend.locTexture, 1);
  EXPECT_EQ(backend.locTextured, 2);
  EXPECT_EQ(record->readyContext.load(), standin::Context(0x1));
  EXPECT_EQ(backend.failed, 0);
  EXPECT_EQ(kv::g_runtime.snapshot.modernActive, 1u);

  // Ready: later calls cost one context query and no GL call.
  standin::ClearCalls();
  EXPECT_TRUE(EnsureBackend());
  EXPECT_EQ(standin::Calls(), std::vector<std::string>{"wglGetCurrentContext()"});
  EXPECT_EQ(Lines(), std::vector<std::string>{kActive});
}

TEST_F(BackendTest, ShaderTextsArePassedAsWritten) {
  ASSERT_TRUE(EnsureBackend());
  EXPECT_EQ(standin::ShaderSource(301),
            "#version 330\n"
            "in vec2 aPos;\n"
            "in vec2 aUV;\n"
            "in vec4 aColor;\n"
            "uniform vec2 uViewport;\n"
            "out vec2 vUV;\n"
            "out vec4 vColor;\n"
            "void main(){\n"
            "  vec2 p=vec2((aPos.x/uViewport.x)*2.0-1.0,1.0-(aPos.y/uViewport.y)*2.0);\n"
            "  gl_Position=vec4(p,0.0,1.0); vUV=aUV; vColor=aColor;\n"
            "}\n");
  EXPECT_EQ(standin::ShaderSource(302),
            "#version 330\n"
            "in vec2 vUV;\n"
            "in vec4 vColor;\n"
            "uniform sampler2D uTexture;\n"
            "uniform int uTextured;\n"
            "out vec4 FragColor;\n"
            "void main(){ vec4 c=vColor; if(uTextured!=0) c*=texture(uTexture,vUV); "
            "FragColor=c; }\n");
}

TEST_F(BackendTest, FailedBuildsLogDeleteAndMarkTheContext) {
  struct Case {
    const char *name;
    void (*script)();
    std::vector<std::string> lines;
    std::vector<std::string> deletes;  // glDelete* calls, in order
    std::vector<std::string> absent;   // calls that must not happen
  };
  const Case cases[] = {
      {"vertex shader does not compile",
       [] {
         standin::SetCompileStatus(GL_VERTEX_SHADER, 0);
         standin::SetShaderInfoLog("0:1(10): error: GLSL 3.30 is not supported");
       },
       {"modern shader compile failed label=vertex log=0:1(10): error: GLSL 3.30 is not "
        "supported",
        kProgramFailed},
       {"glDeleteShader(301)"},
       {"glCreateShader(0x8B30)", "glCreateProgram()"}},
      {"fragment shader does not compile",
       [] {
         standin::SetCompileStatus(GL_FRAGMENT_SHADER, 0);
         standin::SetShaderInfoLog("bad fragment");
       },
       {"modern shader compile failed label=fragment log=bad fragment", kProgramFailed},
       {"glDeleteShader(302)", "glDeleteShader(301)"},
       {"glCreateProgram()"}},
      {"no shader name", [] { standin::SetNextShaderName(0); }, {kProgramFailed}, {},
       {"glCompileShader(0)", "glCreateProgram()"}},
      {"no program name", [] { standin::SetNextProgramName(0); }, {kProgramFailed},
       {"glDeleteShader(301)", "glDeleteShader(302)"},
       {"glLinkProgram(0)"}},
      {"program does not link",
       [] {
         standin::SetLinkStatus(0);
         standin::SetProgramInfoLog("link error");
       },
       {"modern shader link failed log=link error", kProgramFailed},
       {"glDeleteShader(301)", "glDeleteShader(302)", "glDeleteProgram(401)"},
       {"glGetUniformLocation(401,uViewport)"}},
      {"uViewport missing", [] { standin::SetUniformLocation("uViewport", -1); },
       {kProgramFailed},
       {"glDeleteShader(301)", "glDeleteShader(302)", "glDeleteProgram(401)"},
       {"glGenVertexArrays(1)"}},
      {"uTexture missing", [] { standin::SetUniformLocation("uTexture", -1); },
       {kProgramFailed},
       {"glDeleteShader(301)", "glDeleteShader(302)", "glDeleteProgram(401)"},
       {"glGenVertexArrays(1)"}},
      {"uTextured missing", [] { standin::SetUniformLocation("uTextured", -1); },
       {kProgramFailed},
       {"glDeleteShader(301)", "glDeleteShader(302)", "glDeleteProgram(401)"},
       {"glGenVertexArrays(1)"}},
      {"no vertex array name", [] { standin::SetNextVertexArrayName(0); }, {},
       {"glDeleteShader(301)", "glDeleteShader(302)", "glDeleteBuffers(1,101)",
        "glDeleteProgram(401)"},
       {"glEnableVertexAttribArray(0)"}},
      {"no buffer name", [] { standin::SetNextBufferName(0); }, {},
       {"glDeleteShader(301)", "glDeleteShader(302)", "glDeleteVertexArrays(1,201)",
        "glDeleteProgram(401)"},
       {"glEnableVertexAttribArray(0)"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.script();

    EXPECT_FALSE(EnsureBackend());
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_EQ(CallsStartingWith("glDelete"), c.deletes);
    for (const std::string &call : c.absent) EXPECT_EQ(CountCalls(call), 0u) << call;
    EXPECT_EQ(kv::g_runtime.snapshot.modernActive, 0u);
    ExpectFailedAndLeftAlone(0x1);
  }
}

TEST_F(BackendTest, InfoLogsAreCutTo510Characters) {
  std::string driverLog;
  for (int i = 0; i < 5000; ++i) driverLog.push_back(static_cast<char>('a' + i % 26));

  standin::SetCompileStatus(GL_VERTEX_SHADER, 0);
  standin::SetShaderInfoLog(driverLog);
  EXPECT_FALSE(EnsureBackend());
  EXPECT_EQ(CountCalls("glGetShaderInfoLog(301,511)"), 1u);
  ASSERT_EQ(Lines().size(), 2u);
  EXPECT_EQ(Lines()[0], "modern shader compile failed label=vertex log=" + driverLog.substr(0, 510));
  EXPECT_LE(Lines()[0].size(), 639u);

  SetUp();
  standin::SetLinkStatus(0);
  standin::SetProgramInfoLog(driverLog);
  EXPECT_FALSE(EnsureBackend());
  EXPECT_EQ(CountCalls("glGetProgramInfoLog(401,511)"), 1u);
  ASSERT_EQ(Lines().size(), 2u);
  EXPECT_EQ(Lines()[0], "modern shader link failed log=" + driverLog.substr(0, 510));
}

TEST_F(BackendTest, OldContextIsRefusedOnceWithoutLoadingEntryPoints) {
  standin::SetString(GL_VERSION, "3.2.0 Stand-in");
  EXPECT_FALSE(EnsureBackend());
  EXPECT_EQ(Lines(), std::vector<std::string>{kBelow33});
  EXPECT_TRUE(CallsStartingWith("wglGetProcAddress").empty());
  ExpectFailedAndLeftAlone(0x1);
}

// The version is read once, for the profile alone: a 2.1 context has no
// profile mask to ask (asking would raise GL_INVALID_ENUM), and without
// RequireOpenGL33 its version does not refuse it.
TEST_F(BackendTest, VersionIsNotRequiredWhenNotAsked) {
  kv::g_settings.RequireOpenGL33 = false;
  standin::SetString(GL_VERSION, "2.1 Stand-in");
  EXPECT_TRUE(EnsureBackend());
  EXPECT_EQ(CountCalls("glGetString(0x1F02)"), 1u);
  EXPECT_EQ(CountCalls("glGetIntegerv(0x9126)"), 0u);
}

TEST_F(BackendTest, MissingEntryPointIsRefusedOnce) {
  standin::SetWglAnswer("glActiveTexture", 0);
  EXPECT_FALSE(EnsureBackend());
  EXPECT_EQ(Lines(), std::vector<std::string>{kEntryPointsMissing});
  EXPECT_EQ(CountCalls("glCreateShader(0x8B31)"), 0u);
  ExpectFailedAndLeftAlone(0x1);
}

// The store's size query is required like the table's 28: without it the
// context fails at activation with the entry-point line, once, the table is
// left empty and nothing is looked up again on that context.
TEST_F(BackendTest, MissingStoreSizeQueryIsRefusedOnceAtActivation) {
  for (intptr_t answer : {intptr_t{0}, intptr_t{-1}}) {
    SCOPED_TRACE(answer);
    SetUp();
    standin::SetWglAnswer("glGetBufferParameteriv", answer);
    EXPECT_FALSE(EnsureBackend());
    EXPECT_EQ(Lines(), std::vector<std::string>{kEntryPointsMissing});
    EXPECT_EQ(CountCalls("wglGetProcAddress(glGetBufferParameteriv)"), 1u);
    EXPECT_EQ(CountCalls("glCreateShader(0x8B31)"), 0u);
    ASSERT_NE(RecordOf(0x1), nullptr);
    EXPECT_EQ(RecordOf(0x1)->backend.glGetBufferParameteriv, nullptr);
    ExpectFailedAndLeftAlone(0x1);
    KelvaneOpenGL_BatchInfo batch = Triangle();
    EXPECT_EQ(KelvaneOpenGL_DrawBatch(&batch), 0);
    EXPECT_EQ(CountCalls("wglGetProcAddress(glGetBufferParameteriv)"), 0u);
    EXPECT_EQ(Lines().size(), 1u);
  }
}

// Each context gets its own set, once: a return finds it again, with no
// build, no line and no delete. (Before, the backend held one context and
// built anew, with another ACTIVE line, at every switch.)
TEST_F(BackendTest, EachContextKeepsItsSetAndFindsItAgainOnEveryReturn) {
  ASSERT_TRUE(EnsureBackend());

  standin::SetCurrentContext(0x2);
  EXPECT_TRUE(EnsureBackend());
  ASSERT_NE(RecordOf(0x2), nullptr);
  EXPECT_EQ(RecordOf(0x2)->backend.program, 402u);
  EXPECT_EQ(RecordOf(0x2)->backend.vbo, 102u);
  EXPECT_EQ(RecordOf(0x2)->backend.vao, 202u);

  for (int turn = 0; turn < 5; ++turn) {
    for (uintptr_t context : {uintptr_t{0x1}, uintptr_t{0x2}}) {
      standin::SetCurrentContext(context);
      standin::ClearCalls();
      EXPECT_TRUE(EnsureBackend());
      // A look in the table, with the tick the context is seen at; no GL call.
      EXPECT_EQ(standin::Calls(),
                (std::vector<std::string>{"wglGetCurrentContext()", "GetTickCount()"}))
          << "context " << context << ", turn " << turn;
    }
  }
  EXPECT_EQ(RecordOf(0x1)->backend.program, 401u);
  EXPECT_EQ(RecordOf(0x2)->backend.program, 402u);
  EXPECT_EQ(Lines(), (std::vector<std::string>{kActive, kActive}));
}

TEST_F(BackendTest, FailedContextIsRetriedOnlyOnAnotherContext) {
  standin::SetString(GL_VERSION, "3.0 Stand-in");
  EXPECT_FALSE(EnsureBackend());
  EXPECT_FALSE(EnsureBackend());

  standin::SetCurrentContext(0x2);
  EXPECT_FALSE(EnsureBackend());  // also old: logged again for the new context

  standin::SetString(GL_VERSION, "4.6 Stand-in");
  standin::SetCurrentContext(0x3);
  EXPECT_TRUE(EnsureBackend());
  EXPECT_EQ(Lines(), (std::vector<std::string>{kBelow33, kBelow33, kActive}));
}

TEST_F(BackendTest, GatesChangeNothing) {
  const struct {
    const char *name;
    void (*script)();
    std::vector<std::string> calls;
  } cases[] = {
      {"modern backend off", [] { kv::g_settings.ModernBackend = false; }, {}},
      {"not initialized", [] { KelvaneOpenGL_Shutdown(); }, {}},
      {"no current context", [] { standin::SetCurrentContext(0); },
       {"wglGetCurrentContext()"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.script();
    standin::ClearCalls();
    ClearLines();
    const std::vector<char> before = TableBytes();

    EXPECT_FALSE(EnsureBackend());
    EXPECT_EQ(standin::Calls(), c.calls);
    EXPECT_TRUE(Lines().empty());
    EXPECT_TRUE(TableBytes() == before);
  }
}

TEST_F(BackendTest, SwitchedOffAndOnAgainReusesTheReadyContext) {
  ASSERT_TRUE(EnsureBackend());
  kv::g_settings.ModernBackend = false;
  EXPECT_FALSE(EnsureBackend());
  EXPECT_EQ(RecordOf(0x1)->readyContext.load(), standin::Context(0x1));

  kv::g_settings.ModernBackend = true;
  standin::ClearCalls();
  EXPECT_TRUE(EnsureBackend());
  EXPECT_EQ(standin::Calls(), std::vector<std::string>{"wglGetCurrentContext()"});
}

// Shutdown deletes the set of the context current on its thread and frees
// its record; a set of another context stays with it and, after the next
// Initialize, is used again there with no build, so no context holds two.
TEST_F(BackendTest, ShutdownDeletesTheCurrentContextsSetAndKeepsTheOthers) {
  const struct {
    const char *name;
    uintptr_t current;
    std::vector<std::string> deletes;
  } cases[] = {
      {"owning context current", 0x1,
       {"glDeleteVertexArrays(1,201)", "glDeleteBuffers(1,101)", "glDeleteProgram(401)"}},
      {"another context current", 0x2, {}},
      {"no context current", 0, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ASSERT_TRUE(EnsureBackend());
    RecordOf(0x1)->backend.vboCapacityBytes = 65536;
    standin::SetCurrentContext(c.current);
    standin::ClearCalls();

    KelvaneOpenGL_Shutdown();
    EXPECT_EQ(CallsStartingWith("glDelete"), c.deletes);
    const bool deleted = !c.deletes.empty();
    EXPECT_EQ(RecordOf(0x1) == nullptr, deleted) << "the record goes with its set";

    InitializeCompanion();
    standin::SetCurrentContext(0x1);
    EXPECT_TRUE(EnsureBackend());
    EXPECT_EQ(CountCalls("glCreateProgram()"), deleted ? 1u : 0u);
    EXPECT_EQ(RecordOf(0x1)->backend.program, deleted ? 402u : 401u);
    EXPECT_EQ(RecordOf(0x1)->backend.vboCapacityBytes, deleted ? 0u : 65536u);
    EXPECT_EQ(Lines().size(), deleted ? 1u : 0u) << "a line per build";
  }
}

// A failed build is not tried again in its context until Shutdown; after
// it, and the next Initialize, it is, also where that context was not
// current at Shutdown.
TEST_F(BackendTest, FailedBuildIsTriedAgainAfterShutdownAndInitialize) {
  standin::SetString(GL_VERSION, "3.2 Stand-in");
  EXPECT_FALSE(EnsureBackend());
  InitializeCompanion();
  EXPECT_FALSE(EnsureBackend());
  EXPECT_TRUE(Lines().empty()) << "Initialize alone does not retry a failed context";

  standin::SetCurrentContext(0x2);
  KelvaneOpenGL_Shutdown();
  InitializeCompanion();
  standin::SetString(GL_VERSION, "4.5 Stand-in");
  standin::SetCurrentContext(0x1);
  EXPECT_TRUE(EnsureBackend());
  EXPECT_EQ(Lines(), std::vector<std::string>{kActive});
}

}  // namespace
