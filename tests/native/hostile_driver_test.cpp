// A driver that answers the companion with hostile values, seen through the
// exports: texts and info logs of 100,000 characters, negative limits, and
// version strings that are empty, partial, padded, glued to text or beyond
// the range of an int. The companion must copy within its fixed buffers (an
// overrun shows as an ASan report), keep its lines within their buffers and
// still give the right answers.
#include <limits.h>
#include <string.h>

#include <string>
#include <vector>

#include "base/runtime.h"
#include "native_fixture.h"
#include "platform/platform.h"

namespace {

using kv::g_runtime;

constexpr size_t kHuge = 100000;

const char kActive[] =
    "modern backend ACTIVE: OpenGL 3.3 shader + dynamic VBO + VAO; Kelvane overlay batches only";
const char kBelow33[] =
    "modern backend unavailable: current context is below OpenGL 3.3; legacy renderer retained";

// 100,000 characters cycling through the alphabet, so that a cut at the
// wrong place shows.
std::string HugeText(const std::string &head = "") {
  std::string text = head;
  while (text.size() < kHuge) text.push_back(static_cast<char>('a' + text.size() % 26));
  return text;
}

class HostileDriverTest : public NativeTest {
 protected:
  static void OnFrame(uint32_t route = 1) {
    const KelvaneOpenGL_FrameInfo frame = Frame(route);
    KelvaneOpenGL_OnFrame(&frame);
  }
  static KelvaneOpenGL_State Query() {
    KelvaneOpenGL_State state;
    state.size = sizeof state;
    EXPECT_EQ(KelvaneOpenGL_QueryState(&state), 1);
    return state;
  }
  static int32_t DrawOneTriangle() {
    const KelvaneOpenGL_BatchInfo batch = Triangle();
    return KelvaneOpenGL_DrawBatch(&batch);
  }
  static std::vector<std::string> LinesStartingWith(const std::string &prefix) {
    std::vector<std::string> out;
    for (const std::string &line : Lines())
      if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
  }
};

TEST_F(HostileDriverTest, HugeTextsAreCutToTheSnapshotFieldsAndTheContextLine) {
  const struct {
    GLenum name;
    size_t field;  // bytes of the snapshot's field
  } cases[] = {{GL_VENDOR, 96}, {GL_RENDERER, 128}, {GL_VERSION, 64}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.field);
    SetUp();
    // A version that still reads as 4.5, with 100,000 characters behind it.
    const std::string text = HugeText(c.name == GL_VERSION ? "4.5 " : "");
    standin::SetString(c.name, text.c_str());
    InitializeCompanion();
    OnFrame(7);

    const KelvaneOpenGL_State state = Query();
    const char *field = c.name == GL_VENDOR     ? state.vendor
                        : c.name == GL_RENDERER ? state.renderer
                                                : state.glVersion;
    EXPECT_EQ(std::string(field), text.substr(0, c.field - 1));

    const std::vector<std::string> context = LinesStartingWith("OpenGL context observed ");
    ASSERT_EQ(context.size(), 1u);
    EXPECT_EQ(context[0].size(), 511u);
    EXPECT_EQ(context[0].find("OpenGL context observed route=7 gpuClass="), 0u);
    // The capability line follows in full: the long text is not part of it.
    const std::vector<std::string> capabilities = LinesStartingWith("capabilities ");
    ASSERT_EQ(capabilities.size(), 1u);
    EXPECT_NE(capabilities[0].find(" gl33=yes "), std::string::npos) << capabilities[0];
  }
}

TEST_F(HostileDriverTest, TokensAreFoundAnywhereInAHugeExtensionString) {
  const std::string filler = HugeText();
  const struct {
    const char *name;
    std::string extensions;
    uint32_t mask;  // besides the two entry-point bits
  } cases[] = {
      {"token at the very end",
       filler + " GL_ARB_direct_state_access", kCapDirectStateAccess},
      {"token at the start", "GL_ARB_timer_query " + filler, kCapTimerQuery},
      {"tokens around a tab in the middle",
       filler + "\tGL_ARB_buffer_storage\tGL_ARB_framebuffer_object\t" + filler,
       kCapBufferStorage | kCapFramebufferObject},
      {"tokens glued into one huge word",
       filler + "GL_ARB_timer_queryGL_ARB_buffer_storage" + filler, 0},
      {"100,000 separators", std::string(kHuge, ' '), 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    standin::SetString(GL_EXTENSIONS, c.extensions.c_str());
    InitializeCompanion();
    OnFrame();
    EXPECT_EQ(Query().capabilityMask, kCapBufferObjects | kCapShaderObjects | c.mask);
  }
}

TEST_F(HostileDriverTest, HugeRendererStillClassifiesByItsLastCharacters) {
  const std::string renderer = HugeText() + "AMD Radeon";
  standin::SetString(GL_RENDERER, renderer.c_str());
  InitializeCompanion();
  OnFrame();
  EXPECT_EQ(Query().gpuClass, 2u);
}

TEST_F(HostileDriverTest, HugeInfoLogsReachTheLinesCutTo510Characters) {
  const std::string log = HugeText();
  const struct {
    const char *name;
    void (*fail)(const std::string &);
    std::string line;
  } cases[] = {
      {"vertex shader rejected",
       [](const std::string &text) {
         standin::SetCompileStatus(0x8B31, 0);
         standin::SetShaderInfoLog(text);
       },
       "modern shader compile failed label=vertex log=" + log.substr(0, 510)},
      {"fragment shader rejected",
       [](const std::string &text) {
         standin::SetCompileStatus(0x8B30, 0);
         standin::SetShaderInfoLog(text);
       },
       "modern shader compile failed label=fragment log=" + log.substr(0, 510)},
      {"link failed",
       [](const std::string &text) {
         standin::SetLinkStatus(0);
         standin::SetProgramInfoLog(text);
       },
       "modern shader link failed log=" + log.substr(0, 510)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.fail(log);
    InitializeCompanion();
    EXPECT_EQ(DrawOneTriangle(), 0);
    const std::vector<std::string> failures = LinesStartingWith("modern shader ");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], c.line);
    EXPECT_LE(failures[0].size(), 639u);
    EXPECT_EQ(Query().fallbacks, 1);
  }
}

TEST_F(HostileDriverTest, NegativeOrMissingLimitsReadZero) {
  const struct {
    const char *name;
    std::vector<GLint> maxTexture;  // empty: the query writes nothing
    std::vector<GLint> units;
  } cases[] = {
      {"most negative", {INT_MIN}, {INT_MIN}},
      {"minus one", {-1}, {-1}},
      {"not delivered", {}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    standin::SetIntegers(GL_MAX_TEXTURE_SIZE, c.maxTexture);
    standin::SetIntegers(GL_MAX_TEXTURE_UNITS, c.units);
    InitializeCompanion();
    OnFrame();
    const KelvaneOpenGL_State state = Query();
    EXPECT_EQ(state.maxTextureSize, 0);
    EXPECT_EQ(state.textureUnits, 0);
    const std::vector<std::string> capabilities = LinesStartingWith("capabilities ");
    ASSERT_EQ(capabilities.size(), 1u);
    EXPECT_EQ(capabilities[0].find("capabilities maxTexture=0 textureUnits=0 mask="), 0u)
        << capabilities[0];
  }
}

struct VersionCase {
  const char *version;  // null: the driver gives no version
  bool gl33;
};

// The version decides both the capability line's gl33= and whether the
// modern backend may activate (RequireOpenGL33 is on by default).
void ExpectVersionAnswer(const VersionCase &c) {
  NativeTest::InitializeCompanion();
  const KelvaneOpenGL_FrameInfo frame = NativeTest::Frame(1);
  KelvaneOpenGL_OnFrame(&frame);
  const KelvaneOpenGL_BatchInfo batch = NativeTest::Triangle();
  EXPECT_EQ(KelvaneOpenGL_DrawBatch(&batch), c.gl33 ? 1 : 0);

  std::vector<std::string> capability, backend;
  for (const std::string &line : NativeTest::Lines()) {
    if (line.compare(0, 13, "capabilities ") == 0) capability.push_back(line);
    if (line.compare(0, 15, "modern backend ") == 0) backend.push_back(line);
  }
  ASSERT_EQ(capability.size(), 1u);
  EXPECT_NE(capability[0].find(c.gl33 ? " gl33=yes " : " gl33=no "), std::string::npos)
      << capability[0];
  EXPECT_EQ(backend, std::vector<std::string>{c.gl33 ? kActive : kBelow33});
}

TEST_F(HostileDriverTest, OddVersionStringsGiveTheVersionTheyBeginWith) {
  const std::string hugeTail = "4.6 " + HugeText();
  const VersionCase cases[] = {
      {"", false},           {"3", false},          {"x.y", false},
      {"3.3garbage", true},  {" 3.3", true},        {"\t\n3.3", true},
      {"3.", false},         {".3", false},         {"3..3", false},
      {"3.2.9", false},      {"-3.3", false},       {"+3.3", true},
      {"99999999999.9", true}, {nullptr, false},    {hugeTail.c_str(), true},
  };
  for (const VersionCase &c : cases) {
    SCOPED_TRACE(c.version != nullptr ? std::string(c.version).substr(0, 40) : "(null)");
    SetUp();
    standin::SetString(GL_VERSION, c.version);
    ExpectVersionAnswer(c);
  }
}

// A major or minor number beyond the range of int is still far above 3: it
// must not wrap into a small or negative number (as scanf's "%d" does with
// glibc and msvcrt, where such input is undefined).
TEST_F(HostileDriverTest, VersionNumbersBeyondTheIntRangeStillCountAsLarge) {
  const std::string hugeMajor = std::string(kHuge, '3') + ".3";
  const VersionCase cases[] = {
      {"4294967299.0", true},
      {"2147483648.5", true},
      {hugeMajor.c_str(), true},
      {"3.4294967298", true},
  };
  for (const VersionCase &c : cases) {
    SCOPED_TRACE(std::string(c.version).substr(0, 40));
    SetUp();
    standin::SetString(GL_VERSION, c.version);
    ExpectVersionAnswer(c);
  }
}

}  // namespace

// A core context whose extension count is out of all proportion: the names
// are read up to the cap (4096, over ten times what drivers list), a
// negative count reads none, and a null name is skipped, not read.
TEST_F(HostileDriverTest, ExtensionCountIsCappedWhereNamesAreReadOneByOne) {
  std::vector<std::string> names(5000, "GL_EXT_other");
  names[4095] = "GL_ARB_timer_query";  // the last name within the cap
  names[4096] = "GL_ARB_buffer_storage";  // beyond it
  const struct {
    const char *name;
    GLint count;
    size_t reads;
    uint32_t tokenBits;
  } cases[] = {
      {"beyond the cap", INT_MAX, 4096, 0x10},
      {"the cap", 4096, 4096, 0x10},
      {"past the list", 5003, 4096, 0x10},
      {"negative", -5, 0, 0},
      {"none", 0, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    standin::SetString(GL_VERSION, "4.6 (Core Profile) Stand-in");
    standin::SetInteger(0x9126, 0x1);
    standin::SetIndexedExtensions(names);
    standin::SetInteger(0x821D, c.count);
    InitializeCompanion();
    OnFrame();
    OnFrame();
    EXPECT_EQ(CallsStartingWith("glGetStringi(").size(), c.reads) << "once per context";
    EXPECT_EQ(g_runtime.snapshot.capabilityMask, 0x05u | c.tokenBits);
  }
}
