// The context line, the capability line and the state record on a real
// context, held against what the test host reads from the same context
// itself: the GL strings and limits, its own whole-word reading of the
// extension string, its own lookup of glGenBuffers and glCreateShader, and
// its own reading of the version number. Mesa's software renderers count as
// integrated-or-software GPUs; on any other driver the suite is skipped.
#include <windows.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "host_test.h"
#include "lifecycle_lines.h"

namespace kvtest {
namespace {

// Above 2^31, so a signed print of the route would show.
constexpr uint32_t kRoute = 0xDEADBEEFu;
constexpr char kRouteText[] = "3735928559";

struct HostReading {
  std::string vendor, renderer, version;
  GLint maxTexture = 0;
  GLint textureUnits = 0;
  uint32_t mask = 0;
  bool gl33 = false;
};

std::set<std::string> ExtensionWords() {
  std::set<std::string> words;
  const char *text = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
  if (text == nullptr) return words;
  std::string word;
  for (const char *p = text;; ++p) {
    if (*p != ' ' && *p != '\t' && *p != '\0') {
      word += *p;
      continue;
    }
    if (!word.empty()) words.insert(word);
    word.clear();
    if (*p == '\0') break;
  }
  return words;
}

HostReading ReadHostContext() {
  HostReading r;
  r.vendor = GlText(GL_VENDOR);
  r.renderer = GlText(GL_RENDERER);
  r.version = GlText(GL_VERSION);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &r.maxTexture);
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &r.textureUnits);

  if (GetGlProc("glGenBuffers") != nullptr) r.mask |= kCapBufferObjects;
  if (GetGlProc("glCreateShader") != nullptr) r.mask |= kCapShaderObjects;
  const struct {
    const char *token;
    uint32_t bit;
  } kTokens[] = {{"GL_ARB_framebuffer_object", kCapFramebufferObject},
                 {"GL_EXT_texture_filter_anisotropic", kCapAnisotropicFiltering},
                 {"GL_ARB_timer_query", kCapTimerQuery},
                 {"GL_ARB_buffer_storage", kCapBufferStorage},
                 {"GL_ARB_direct_state_access", kCapDirectStateAccess}};
  const std::set<std::string> words = ExtensionWords();
  for (const auto &t : kTokens) {
    if (words.count(t.token) != 0) r.mask |= t.bit;
  }

  int major = 0, minor = 0;
  r.gl33 = std::sscanf(r.version.c_str(), "%d.%d", &major, &minor) == 2 &&
           (major > 3 || (major == 3 && minor >= 3));
  return r;
}

// The library formats the context line into 512 bytes: a longer line (a
// long renderer string) is cut to 511 characters.
constexpr size_t kContextLineChars = 511;

std::string ExpectedContextLine(const HostReading &r, const char *routeText) {
  return (std::string(kContextLinePrefix) + routeText + " gpuClass=integrated-or-software vendor=" + r.vendor +
          " renderer=" + r.renderer + " version=" + r.version)
      .substr(0, kContextLineChars);
}

std::string ExpectedCapabilityLine(const HostReading &r, bool modernEnabled) {
  char mask[16];
  std::snprintf(mask, sizeof mask, "0x%02X", static_cast<unsigned>(r.mask));
  return std::string(kCapabilityLinePrefix) + std::to_string(r.maxTexture) +
         " textureUnits=" + std::to_string(r.textureUnits) + " mask=" + mask + " gl33=" + (r.gl33 ? "yes" : "no") +
         " modernEnabled=" + (modernEnabled ? "yes" : "no");
}

size_t IndexOf(const std::vector<std::string> &lines, const std::string &line) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == line) return i;
  }
  return lines.size();
}

class ObserverLines : public KelvaneGlTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KelvaneGlTest::SetUp());
    host_ = ReadHostContext();
    // The GPU class these expectations name is that of a software renderer.
    if (!IsSoftwareRenderer(host_.renderer))
      GTEST_SKIP() << "the expected GPU class is known for software renderers only, not for " << host_.renderer;
    // Both lookups must succeed on this driver, or the mask comparison proves little.
    ASSERT_EQ(host_.mask & (kCapBufferObjects | kCapShaderObjects), kCapBufferObjects | kCapShaderObjects);
  }

  HostReading host_;
};

TEST_F(ObserverLines, FirstFrameReportsTheContextAndItsCapabilities) {
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  RunFrames(1, kRoute);

  const std::string contextLine = ExpectedContextLine(host_, kRouteText);
  const std::string capabilityLine = ExpectedCapabilityLine(host_, true);
  EXPECT_EQ(LinesStartingWith(kContextLinePrefix), std::vector<std::string>{contextLine});
  EXPECT_EQ(LinesStartingWith(kCapabilityLinePrefix), std::vector<std::string>{capabilityLine});
  const std::vector<std::string> lines = CapturedLines();
  EXPECT_LT(IndexOf(lines, contextLine), IndexOf(lines, capabilityLine)) << "the context line comes first";
}

TEST_F(ObserverLines, StateRecordDescribesTheCurrentContext) {
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  RunFrames(2, 9);
  RunFrames(1, kRoute);
  const KelvaneOpenGL_State state = QueryStateOrFail();

  EXPECT_EQ(state.size, kStateSize);
  EXPECT_EQ(state.version, kAbiVersion);
  EXPECT_EQ(state.initialized, 1u);
  EXPECT_EQ(state.frames, 3);
  EXPECT_EQ(state.route, kRoute);
  EXPECT_EQ(state.gpuClass, 1u) << "integrated-or-software";
  EXPECT_EQ(state.maxTextureSize, host_.maxTexture);
  EXPECT_EQ(state.textureUnits, host_.textureUnits);
  EXPECT_EQ(state.capabilityMask, host_.mask);
  EXPECT_EQ(state.modernActive, 0u) << "no batch was drawn";
  EXPECT_EQ(std::string(state.vendor), host_.vendor.substr(0, sizeof state.vendor - 1));
  EXPECT_EQ(std::string(state.renderer), host_.renderer.substr(0, sizeof state.renderer - 1));
  EXPECT_EQ(std::string(state.glVersion), host_.version.substr(0, sizeof state.glVersion - 1));
}

TEST_F(ObserverLines, ContextAndCapabilityLinesComeOncePerInitialization) {
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  RunFrames(5, 11);
  EXPECT_EQ(LinesStartingWith(kContextLinePrefix), std::vector<std::string>{ExpectedContextLine(host_, "11")});
  EXPECT_EQ(CountLinesStartingWith(kCapabilityLinePrefix), 1u);

  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  RunFrames(3, 12);
  const std::vector<std::string> expected = {ExpectedContextLine(host_, "11"), ExpectedContextLine(host_, "12")};
  EXPECT_EQ(LinesStartingWith(kContextLinePrefix), expected);
  EXPECT_EQ(CountLinesEqual(ExpectedCapabilityLine(host_, true)), 2u);
  EXPECT_EQ(QueryStateOrFail().frames, 3);
}

TEST_F(ObserverLines, CapabilityLineFollowsTheSettingsFile) {
  const struct {
    const char *label;
    std::vector<SettingsKey> keys;  // empty: no settings file
    bool lineExpected;
    bool modernEnabled;
  } kCases[] = {
      {"no settings file", {}, true, true},
      {"ModernBackend=0", {{"ModernBackend", "0"}}, true, false},
      {"CapabilityLog=0", {{"CapabilityLog", "0"}}, false, true},
      {"CapabilityLog=0, ModernBackend=0", {{"CapabilityLog", "0"}, {"ModernBackend", "0"}}, false, false},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.label);
    kv().Shutdown();
    ClearCapturedLines();
    if (c.keys.empty())
      RemoveSettingsFile();
    else
      ASSERT_TRUE(WriteSettingsFile(c.keys));
    ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
    RunFrames(3, kRoute);

    EXPECT_EQ(CountLinesEqual(ExpectedContextLine(host_, kRouteText)), 1u);
    const std::vector<std::string> expected =
        c.lineExpected ? std::vector<std::string>{ExpectedCapabilityLine(host_, c.modernEnabled)}
                       : std::vector<std::string>{};
    EXPECT_EQ(LinesStartingWith(kCapabilityLinePrefix), expected);
  }
}

// The same context with a renderer string longer than the whole line, as
// Mesa's force_gl_renderer gives it (ctest host.ObserverLinesLongRenderer sets
// it): the context line is cut where its buffer ends, the state record's text
// where its field ends.
class ObserverLinesLongRenderer : public ObserverLines {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ObserverLines::SetUp());
    if (IsSkipped()) return;
    if (host_.renderer.size() <= kContextLineChars)
      GTEST_SKIP() << "needs a renderer string over " << kContextLineChars
                   << " characters (ctest host.ObserverLinesLongRenderer sets force_gl_renderer)";
  }
};

TEST_F(ObserverLinesLongRenderer, ContextLineAndRecordAreCutToTheirBuffers) {
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  RunFrames(1, kRoute);
  const std::vector<std::string> lines = LinesStartingWith(kContextLinePrefix);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), kContextLineChars);
  EXPECT_EQ(lines[0], ExpectedContextLine(host_, kRouteText));
  EXPECT_EQ(LinesStartingWith(kCapabilityLinePrefix), std::vector<std::string>{ExpectedCapabilityLine(host_, true)});
  const KelvaneOpenGL_State state = QueryStateOrFail();
  EXPECT_EQ(std::string(state.renderer), host_.renderer.substr(0, sizeof state.renderer - 1));
}

}  // namespace
}  // namespace kvtest
