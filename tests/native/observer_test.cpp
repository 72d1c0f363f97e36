// The frame observer and the capability snapshot: GPU classification, the
// extension-token rule, the first frame's calls and lines, the snapshot's
// limits, texts and mask, the capability line, the heartbeat (also across the
// 2^31 wrap) and the once-only overlay lines.
#include <limits.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/runtime.h"
#include "gl/gl_api.h"
#include "modern/backend.h"
#include "native_fixture.h"
#include "observer/observer.h"
#include "settings/settings.h"

namespace {

using kv::g_runtime;

// The rows pin down which text a token counts in. "AMD" or "ATI" is enough in the vendor, while
// the renderer needs "AMD Radeon" or "ATI Radeon" together; "nvidia" counts in both. The match is
// by substring, not by word, which is why "Corporation" makes a vendor dedicated.
TEST(ClassifyGpu, FindsDedicatedTokensAnywhereIgnoringCase) {
  const struct {
    const char *vendor;
    const char *renderer;
    bool dedicated;
  } cases[] = {
      {"NVIDIA Corporation", "GeForce RTX 3060/PCIe/SSE2", true},
      {"nvidia corporation", "", true},
      {"ATI Technologies Inc.", "Radeon", true},
      {"Advanced Micro Devices, Inc. (AMD)", "", true},
      {"Intel Corporation", "Intel(R) UHD Graphics 630", true},  // "ati" in "Corporation"
      {"Intel", "Intel(R) UHD Graphics 630", false},
      {"Microsoft Corporation", "GDI Generic", true},  // the system's own renderer, through "Corporation"
      {"Mesa", "AMD Radeon RX 580 (radeonsi)", true},
      {"Mesa", "ati radeon hd 5770", true},
      {"Mesa", "GeForce via nvidia", true},
      {"Mesa", "Radeon RX 580", false},     // Radeon without AMD or ATI before it
      {"Mesa", "AMD Ryzen iGPU", false},    // "AMD" alone counts only in the vendor
      {"Mesa", "llvmpipe (LLVM 15.0.7, 256 bits)", false},
      {"xxamd", "", true},                  // token at the very end
      {"NVIDI", "AMD Radeo", false},        // too near the end to match whole
      {"unavailable", "unavailable", false},
      {"", "", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.vendor) + " / " + c.renderer);
    EXPECT_EQ(kv::ClassifyGpu(c.vendor, c.renderer), c.dedicated);
  }
}

// A partial match must not end the search: in "GL_ARB_timer_query_extra GL_ARB_timer_query" the
// first hit fails on the character after it, and the second one counts. Case matters here, unlike
// in ClassifyGpu, and a newline does not separate words.
TEST(HasExtensionToken, CountsOnlyWholeSpaceOrTabSeparatedWords) {
  const char *token = "GL_ARB_timer_query";
  const struct {
    const char *extensions;
    bool found;
  } cases[] = {
      {"GL_ARB_timer_query", true},
      {"GL_ARB_timer_query GL_EXT_other", true},
      {"GL_EXT_a GL_ARB_timer_query GL_EXT_b", true},
      {"GL_EXT_a GL_ARB_timer_query", true},
      {"GL_EXT_a\tGL_ARB_timer_query\tGL_EXT_b", true},
      {"GL_EXT_a GL_ARB_timer_query ", true},
      {"GL_ARB_timer_query_extra", false},
      {"xGL_ARB_timer_query", false},
      {"GL_ARB_timer_query_extra GL_ARB_timer_query", true},
      {"xGL_ARB_timer_query GL_ARB_timer_query", true},
      {"GL_ARB_timer_queryGL_ARB_timer_query", false},
      {"gl_arb_timer_query", false},
      {"GL_ARB_timer_quer", false},
      {"GL_EXT_a\nGL_ARB_timer_query", false},
      {"", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.extensions);
    EXPECT_EQ(kv::HasExtensionToken(c.extensions, token), c.found);
  }
}

class ObserverTest : public NativeTest {
 protected:
  // Goes through the exported entry point with a fresh record, so each call passes the same checks
  // as a host's frame.
  static void OnFrame(uint32_t route) {
    KelvaneOpenGL_FrameInfo frame = Frame(route);
    KelvaneOpenGL_OnFrame(&frame);
  }
  // The settings file changes and the next frame is due to read it.
  static void ChangeSetting(const wchar_t *key, UINT value) {
    standin::SetProfileValue(key, value);
    // Moving the clock to the refresh tick itself makes the reread due without waiting. Until then
    // frames keep using the values read before.
    standin::SetTick(kv::g_settings.nextRefreshTick);
  }
  static std::vector<std::string> LinesStartingWith(const std::string &prefix) {
    std::vector<std::string> out;
    for (const std::string &line : Lines())
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }
  // Cuts out the text between "frames=" and the next space, so "frame heartbeat frames=60 route=3"
  // gives "60". The numbers stay text, and a negative count after the wrap needs no special care.
  static std::vector<std::string> HeartbeatFrames() {
    std::vector<std::string> out;
    for (const std::string &line : LinesStartingWith("frame heartbeat frames=")) {
      size_t start = strlen("frame heartbeat frames=");
      out.push_back(line.substr(start, line.find(' ', start) - start));
    }
    return out;
  }
};

const char kContextLineDefault[] =
    "OpenGL context observed route=7 gpuClass=integrated-or-software vendor=Stand-in Vendor "
    "renderer=Stand-in Renderer version=4.5 Stand-in";

TEST_F(ObserverTest, RejectedFramesChangeNothing) {
  struct Case {
    const char *name;
    void (*spoil)(KelvaneOpenGL_FrameInfo &);
  };
  // Each entry spoils one field of an otherwise accepted frame, so a rejection can come from that
  // field alone. The versions on either side of the accepted one show that it has to match
  // exactly.
  const Case cases[] = {
      {"size 27", [](KelvaneOpenGL_FrameInfo &f) { f.size = 27; }},
      {"older version", [](KelvaneOpenGL_FrameInfo &f) { f.version = 0x10000; }},
      {"newer version", [](KelvaneOpenGL_FrameInfo &f) { f.version = 0x20001; }},
      {"hostData2 zero", [](KelvaneOpenGL_FrameInfo &f) { f.hostData2 = 0; }},
      {"hostData3 zero", [](KelvaneOpenGL_FrameInfo &f) { f.hostData3 = 0; }},
  };
  OnFrame(7);  // not initialized yet
  InitializeCompanion();
  KelvaneOpenGL_OnFrame(nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    KelvaneOpenGL_FrameInfo frame = Frame(7);
    c.spoil(frame);
    KelvaneOpenGL_OnFrame(&frame);
  }
  // Sent lines are noted in the call log too, so an empty log shows both that no GL call was made
  // and that no line went out.
  EXPECT_TRUE(standin::Calls().empty());
  EXPECT_EQ(g_runtime.frames.load(), 0);

  // Host-owned words do not matter, nor a larger size: still the first frame.
  KelvaneOpenGL_FrameInfo frame = Frame(7);
  frame.size = 1000;
  frame.hostData0 = 0;
  frame.hostData1 = 0;
  KelvaneOpenGL_OnFrame(&frame);
  // The count of 1 and the context line together show that the rejected frames did not use up the
  // first-frame work.
  EXPECT_EQ(g_runtime.frames.load(), 1);
  EXPECT_EQ(LinesStartingWith("OpenGL context observed"),
            std::vector<std::string>{kContextLineDefault});
}

TEST_F(ObserverTest, FirstFrameMakesTheseCallsInThisOrder) {
  InitializeCompanion();
  OnFrame(7);
  // The log falls into three parts. Three string reads feed the classification and its line, the
  // tick read belongs to the settings refresh, and the snapshot's queries follow, ending in the
  // capability line. The settings come before the snapshot because that line reports modernEnabled
  // and is itself switched by a setting.
  EXPECT_EQ(standin::Calls(),
            (std::vector<std::string>{
                "glGetString(0x1F00)", "glGetString(0x1F01)", "glGetString(0x1F02)",
                std::string("sink:") + kContextLineDefault,
                "GetTickCount()",
                // The context's profile, asked once per context and initialization.
                "wglGetCurrentContext()", "glGetString(0x1F02)", "glGetIntegerv(0x821E)",
                "glGetIntegerv(0x9126)",
                "glGetIntegerv(0x0D33)", "glGetIntegerv(0x84E2)", "glGetString(0x1F03)",
                "wglGetProcAddress(glGenBuffers)", "wglGetProcAddress(glCreateShader)",
                "glGetString(0x1F00)", "glGetString(0x1F01)", "glGetString(0x1F02)",
                "glGetString(0x1F02)",
                "sink:capabilities maxTexture=16384 textureUnits=4 mask=0x05 gl33=yes "
                "modernEnabled=yes",
            }));

  const KelvaneOpenGL_State &s = g_runtime.snapshot;
  EXPECT_EQ(s.size, kStateSize);
  EXPECT_EQ(s.version, kAbiVersion);
  EXPECT_EQ(s.initialized, 1u);
  EXPECT_EQ(s.frames, 1);  // written after counting, though the refresh saw 0
  EXPECT_EQ(s.route, 7u);
  // Class 1 is integrated-or-software and 2 is dedicated, matching the words in the context line.
  EXPECT_EQ(s.gpuClass, 1u);
  EXPECT_EQ(s.maxTextureSize, 16384);
  EXPECT_EQ(s.textureUnits, 4);
  // 0x05 is 0x01 for the resolved glGenBuffers plus 0x04 for glCreateShader; the default extension
  // string adds no bit.
  EXPECT_EQ(s.capabilityMask, 0x05u);
  EXPECT_STREQ(s.vendor, "Stand-in Vendor");
  EXPECT_STREQ(s.renderer, "Stand-in Renderer");
  EXPECT_STREQ(s.glVersion, "4.5 Stand-in");

  // Later frames: no classification and no second capability line.
  standin::ClearCalls();
  ClearLines();
  OnFrame(8);
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(CountCalls("glGetString(0x1F00)"), 1u);  // the snapshot's only
  EXPECT_EQ(g_runtime.snapshot.frames, 2);
  EXPECT_EQ(g_runtime.snapshot.route, 8u);
}

// A null from glGetString must reach neither the line formatting nor the snapshot's text copies.
// The replacement word holds no GPU token, so the class falls to integrated-or-software, and null
// extensions count as having no tokens.
TEST_F(ObserverTest, NullGlStringsReadUnavailable) {
  standin::SetString(GL_VENDOR, nullptr);
  standin::SetString(GL_RENDERER, nullptr);
  standin::SetString(GL_VERSION, nullptr);
  standin::SetString(GL_EXTENSIONS, nullptr);
  InitializeCompanion();
  OnFrame(3);
  EXPECT_EQ(LinesStartingWith("OpenGL context observed"),
            std::vector<std::string>{"OpenGL context observed route=3 "
                                     "gpuClass=integrated-or-software vendor=unavailable "
                                     "renderer=unavailable version=unavailable"});
  EXPECT_STREQ(g_runtime.snapshot.vendor, "unavailable");
  EXPECT_STREQ(g_runtime.snapshot.renderer, "unavailable");
  EXPECT_STREQ(g_runtime.snapshot.glVersion, "unavailable");
  EXPECT_EQ(g_runtime.snapshot.gpuClass, 1u);
}

TEST_F(ObserverTest, ClassificationHoldsForTheWholeInitialization) {
  standin::SetString(GL_VENDOR, "NVIDIA Corporation");
  InitializeCompanion();
  OnFrame(1);
  EXPECT_EQ(LinesStartingWith("OpenGL context observed route=1 gpuClass=dedicated ").size(), 1u);
  EXPECT_EQ(g_runtime.snapshot.gpuClass, 2u);

  // With this vendor a new classification would give 1, because neither it nor the default
  // renderer holds a token. A snapshot that still says 2 therefore shows that the first frame's
  // result is kept, although the snapshot reads the strings again on each refresh.
  standin::SetString(GL_VENDOR, "Intel");
  OnFrame(1);
  EXPECT_EQ(g_runtime.snapshot.gpuClass, 2u);

  // A new initialization classifies again on its first frame.
  InitializeCompanion();
  OnFrame(2);
  EXPECT_EQ(LinesStartingWith("OpenGL context observed route=2 gpuClass=integrated-or-software ")
                .size(),
            1u);
  EXPECT_EQ(g_runtime.snapshot.gpuClass, 1u);
}

TEST_F(ObserverTest, ContextLineIsCutTo511Characters) {
  // Longer than the whole line may be, so the cut falls inside the vendor. The text before it
  // takes 71 characters, which leaves room for 440 of the 600, and renderer and version drop out
  // altogether.
  const std::string vendor(600, 'v');
  standin::SetString(GL_VENDOR, vendor.c_str());
  InitializeCompanion();
  OnFrame(1);
  std::vector<std::string> lines = LinesStartingWith("OpenGL context observed");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], ("OpenGL context observed route=1 gpuClass=integrated-or-software vendor=" +
                       vendor)
                          .substr(0, 511));
}

TEST_F(ObserverTest, SnapshotTextsAreCutToTheirFields) {
  InitializeCompanion();
  // Each text is longer than its field: 150, 200 and 100 characters against 95, 127 and 63 kept.
  // The strings are set after InitializeCompanion and read by a direct refresh, so no frame is
  // needed.
  const std::string vendor(150, 'v'), renderer(200, 'r'), version = "4.6 " + std::string(96, 'x');
  standin::SetString(GL_VENDOR, vendor.c_str());
  standin::SetString(GL_RENDERER, renderer.c_str());
  standin::SetString(GL_VERSION, version.c_str());
  kv::RefreshStateSnapshot(1);
  // Building a std::string from the field reads up to the terminator, so an exact match also shows
  // that the cut text is still terminated.
  EXPECT_EQ(std::string(g_runtime.snapshot.vendor), vendor.substr(0, 95));
  EXPECT_EQ(std::string(g_runtime.snapshot.renderer), renderer.substr(0, 127));
  EXPECT_EQ(std::string(g_runtime.snapshot.glVersion), version.substr(0, 63));

  // A short text after a long one must end at its own length and show nothing of the 127
  // characters written before.
  standin::SetString(GL_RENDERER, "short");
  kv::RefreshStateSnapshot(1);
  EXPECT_STREQ(g_runtime.snapshot.renderer, "short");
}

// A limit is taken over only when the query delivers a value of at least 1; -1, 0 and no answer at
// all become 0. The two limits are judged apart, so a bad one leaves the other as delivered.
TEST_F(ObserverTest, LimitsBelowOneOrUndeliveredReadZero) {
  const struct {
    const char *name;
    bool sizeRejected;
    GLint size;
    bool unitsRejected;
    GLint units;
    int32_t expectedSize;
    int32_t expectedUnits;
  } cases[] = {
      {"both delivered", false, 8192, false, 8, 8192, 8},
      {"size -1", false, -1, false, 4, 0, 4},
      {"size 0", false, 0, false, 4, 0, 4},
      {"units -1", false, 16384, false, -1, 16384, 0},
      {"units rejected", false, 16384, true, 0, 16384, 0},
      {"both rejected", true, 0, true, 0, 0, 0},
  };
  InitializeCompanion();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.sizeRejected)
      standin::RejectInteger(GL_MAX_TEXTURE_SIZE);
    else
      standin::SetInteger(GL_MAX_TEXTURE_SIZE, c.size);
    if (c.unitsRejected)
      standin::RejectInteger(GL_MAX_TEXTURE_UNITS);
    else
      standin::SetInteger(GL_MAX_TEXTURE_UNITS, c.units);
    // 99 is planted so that a refresh that skips a field is caught. Otherwise a zero left by an
    // earlier row could pass for a fresh result.
    g_runtime.snapshot.maxTextureSize = 99;
    g_runtime.snapshot.textureUnits = 99;
    kv::RefreshStateSnapshot(1);
    EXPECT_EQ(g_runtime.snapshot.maxTextureSize, c.expectedSize);
    EXPECT_EQ(g_runtime.snapshot.textureUnits, c.expectedUnits);
  }
}

TEST_F(ObserverTest, CapabilityMaskFromLookupsAndTokens) {
  const char *all =
      "GL_ARB_framebuffer_object GL_EXT_texture_filter_anisotropic GL_ARB_timer_query "
      "GL_ARB_buffer_storage GL_ARB_direct_state_access";
  // The rows break the mask down. The entry points give 0x01 and 0x04, and the five tokens
  // together 0x7A, which makes 0x7F in all. The timer query is 0x10, framebuffer object and direct
  // state access share 0x42, and the remaining 0x28 belongs to anisotropic filtering and buffer
  // storage. In the last row 0x42 plus 0x01 for glGenBuffers gives 0x43.
  const struct {
    const char *name;
    const char *extensions;
    bool buffersResolve;
    bool shadersResolve;
    uint32_t mask;
  } cases[] = {
      {"null extensions, both entry points", nullptr, true, true, 0x05},
      {"null extensions, shaders only", nullptr, false, true, 0x04},
      {"every token and entry point", all, true, true, 0x7F},
      {"tokens only", all, false, false, 0x7A},
      {"timer query alone", "GL_ARB_timer_query", false, false, 0x10},
      {"glued tokens", "GL_ARB_timer_query_x xGL_ARB_buffer_storage", false, false, 0x00},
      {"framebuffer and direct state access", "GL_ARB_direct_state_access GL_ARB_framebuffer_object",
       true, false, 0x43},
  };
  InitializeCompanion();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Extensions and both lookup answers are set anew for each row, since the answers of the row
    // before would otherwise still hold.
    standin::SetString(GL_EXTENSIONS, c.extensions);
    standin::SetWglAnswer("glGenBuffers", c.buffersResolve ? standin::FakeEntry("glGenBuffers") : 0);
    standin::SetWglAnswer("glCreateShader",
                          c.shadersResolve ? standin::FakeEntry("glCreateShader") : 0);
    kv::RefreshStateSnapshot(1);
    EXPECT_EQ(g_runtime.snapshot.capabilityMask, c.mask);
  }
  EXPECT_EQ(RecordOf(0x1), nullptr);  // lookups are not kept
}

// The word tells whether the backend can be used where the host is now, not whether it was ever
// made ready: a backend ready on context 0x1 reads 0 while 0x2 is current.
TEST_F(ObserverTest, SnapshotModernActiveNeedsTheBackendsContext) {
  InitializeCompanion();
  const struct {
    const char *name;
    bool ready;
    uintptr_t current;
    uint32_t expected;
  } cases[] = {
      {"not ready", false, 0x1, 0},
      {"ready here", true, 0x1, 1},
      {"ready on another context", true, 0x2, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A backend made ready by one row would still be ready in the next, so each row starts from
    // reset records and initializes again.
    SetUp();
    InitializeCompanion();
    if (c.ready) ASSERT_TRUE(EnsureBackend());  // in context 0x1
    // The switch has to follow EnsureBackend, which makes the backend ready in whichever context
    // is current.
    standin::SetCurrentContext(c.current);
    // Cleared here so that the count below covers the refresh alone and not the lookups made by
    // EnsureBackend.
    standin::ClearCalls();
    kv::RefreshStateSnapshot(1);
    EXPECT_EQ(g_runtime.snapshot.modernActive, c.expected);
    // Asked once, for the context's profile and for this word alike.
    EXPECT_EQ(CountCalls("wglGetCurrentContext()"), 1u);
  }
}

TEST_F(ObserverTest, CapabilityLineFormat) {
  // The mask is printed with two upper-case hex digits, padded with zero. A rejected limit shows
  // as 0, and a 2.1 context gives gl33=no. The setting and the GL version are reported separately,
  // so the default row says yes to both and the last row no to both.
  const struct {
    const char *name;
    void (*script)();
    const char *line;
  } cases[] = {
      {"defaults", [] {},
       "capabilities maxTexture=16384 textureUnits=4 mask=0x05 gl33=yes modernEnabled=yes"},
      {"two-digit mask", [] {
         standin::SetString(GL_EXTENSIONS,
                            "GL_ARB_framebuffer_object GL_EXT_texture_filter_anisotropic "
                            "GL_ARB_timer_query GL_ARB_buffer_storage GL_ARB_direct_state_access");
       },
       "capabilities maxTexture=16384 textureUnits=4 mask=0x7F gl33=yes modernEnabled=yes"},
      {"old context, backend off", [] {
         standin::SetString(GL_VERSION, "2.1 Stand-in");
         standin::SetProfileValue(L"ModernBackend", 0);
         standin::RejectInteger(GL_MAX_TEXTURE_SIZE);
         standin::SetWglAnswer("glGenBuffers", 0);
         standin::SetWglAnswer("glCreateShader", 0);
       },
       "capabilities maxTexture=0 textureUnits=4 mask=0x00 gl33=no modernEnabled=no"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Runs after SetUp, which would undo it, and before Initialize, so the values are in place
    // from the very first frame.
    c.script();
    InitializeCompanion();
    OnFrame(1);
    // The second frame must add nothing; the comparison below expects exactly one line.
    OnFrame(2);
    EXPECT_EQ(LinesStartingWith("capabilities"), std::vector<std::string>{c.line});
  }
}

TEST_F(ObserverTest, CapabilityLineComesOnTheFirstFrameWithTheSettingOn) {
  standin::SetProfileValue(L"CapabilityLog", 0);
  InitializeCompanion();
  // These frames pass with the setting off. They must not use up the once-only line, or turning
  // the setting on later would show nothing.
  for (int i = 0; i < 3; ++i) OnFrame(1);
  EXPECT_TRUE(LinesStartingWith("capabilities").empty());

  ChangeSetting(L"CapabilityLog", 1);
  OnFrame(1);
  EXPECT_EQ(LinesStartingWith("capabilities").size(), 1u);
  // The setting is still on here, so it is the record of having sent the line that keeps these
  // frames quiet.
  for (int i = 0; i < 3; ++i) OnFrame(1);
  EXPECT_EQ(LinesStartingWith("capabilities").size(), 1u);
}

TEST_F(ObserverTest, HeartbeatEveryNFrames) {
  // The interval is written only when keySet is true, so the first row tests a missing key and not
  // a stored zero. In the last row frame 130 is 10 frames past the second heartbeat, too few for a
  // third.
  const struct {
    const char *name;
    bool keySet;
    UINT interval;
    int frames;
    std::vector<std::string> heartbeats;
  } cases[] = {
      {"no key: off", false, 0, 400, {}},
      {"300", true, 300, 900, {"300", "600", "900"}},
      {"60", true, 60, 130, {"60", "120"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.keySet) standin::SetProfileValue(L"DiagnosticHeartbeatFrames", c.interval);
    InitializeCompanion();
    for (int i = 0; i < c.frames; ++i) OnFrame(3);
    EXPECT_EQ(HeartbeatFrames(), c.heartbeats);
  }
}

TEST_F(ObserverTest, HeartbeatLineCarriesCountersAndBackend) {
  standin::SetProfileValue(L"DiagnosticHeartbeatFrames", 60);
  InitializeCompanion();
  for (int i = 0; i < 59; ++i) OnFrame(3);
  // The counters are planted after 59 silent frames, so the 60th is the one that reports them. The
  // negative vertex count shows that it is printed as signed.
  g_runtime.modernDraws.store(5);
  g_runtime.vertices.store(-15);
  g_runtime.fallbacks.store(2);
  ASSERT_TRUE(EnsureBackend());
  // This route is above the largest signed 32-bit value, 2147483647, so it would come out negative
  // if it were printed as signed.
  OnFrame(4000000000u);
  EXPECT_EQ(LinesStartingWith("frame heartbeat"),
            std::vector<std::string>{"frame heartbeat frames=60 route=4000000000 backend=gl33 "
                                     "modernDraws=5 vertices=-15 fallbacks=2"});
}

// The heartbeat goes by the distance from the last one, not by multiples of the interval. With 300
// set, 249 frames pass silently; at frame 250 the new interval of 60 is long exceeded and a line
// goes out. From there the count runs on to 310 and 370.
TEST_F(ObserverTest, ShorterIntervalTakesEffectAtOnce) {
  standin::SetProfileValue(L"DiagnosticHeartbeatFrames", 300);
  InitializeCompanion();
  for (int i = 0; i < 249; ++i) OnFrame(1);
  ChangeSetting(L"DiagnosticHeartbeatFrames", 60);
  for (int i = 0; i < 121; ++i) OnFrame(1);  // frames 250 to 370
  EXPECT_EQ(HeartbeatFrames(), (std::vector<std::string>{"250", "310", "370"}));
}

TEST_F(ObserverTest, HeartbeatContinuesAcrossTheSignedWrap) {
  standin::SetProfileValue(L"DiagnosticHeartbeatFrames", 60);
  InitializeCompanion();
  // The last heartbeat lies 40 frames back, so the next is due after 20 more, at INT32_MAX + 10.
  // That wraps to INT32_MIN + 9, or -2147483639, and the one after it comes 60 frames later at
  // -2147483579. A plain signed comparison of the two counters would fail here, since the newer
  // count is the smaller number.
  g_runtime.frames.store(INT32_MAX - 10);
  g_runtime.lastHeartbeatFrame.store(INT32_MAX - 50);
  for (int i = 0; i < 80; ++i) OnFrame(1);
  EXPECT_EQ(HeartbeatFrames(), (std::vector<std::string>{"-2147483639", "-2147483579"}));
  // The 80 frames end at INT32_MAX + 70, which wraps to INT32_MIN + 69.
  EXPECT_EQ(g_runtime.snapshot.frames, INT32_MIN + 69);
}

TEST_F(ObserverTest, OverlayLineOnceWhileTheBadgeFollowsTheSetting) {
  const char kOverlayLine[] =
      "diagnostic overlay enabled: green three-bar badge is drawn at upper-left";
  standin::SetProfileValue(L"DiagnosticOverlay", 1);
  InitializeCompanion();
  OnFrame(1);
  OnFrame(1);
  // This push stands for one drawn badge. The probe badge makes the same call, so the count holds
  // only while the probe overlay stays off.
  EXPECT_EQ(CountCalls("glPushAttrib(0x47905)"), 2u);

  ChangeSetting(L"DiagnosticOverlay", 0);
  // Only the call log is cleared. The lines are kept, so the last check covers all the frames and
  // shows that switching the overlay on again sends no second line.
  standin::ClearCalls();
  OnFrame(1);
  EXPECT_EQ(CountCalls("glPushAttrib(0x47905)"), 0u);

  ChangeSetting(L"DiagnosticOverlay", 1);
  OnFrame(1);
  EXPECT_EQ(CountCalls("glPushAttrib(0x47905)"), 1u);
  EXPECT_EQ(LinesStartingWith("diagnostic overlay"), std::vector<std::string>{kOverlayLine});
}

// The default strings classify as integrated-or-software, and the requirement is on unless the
// setting says otherwise. Skipped and enabled each have their own once-only line, so the two
// frames in either state add one line, while the badge is drawn on both frames once allowed.
TEST_F(ObserverTest, ProbeNeedsADedicatedGpuWhenRequired) {
  const char kSkipped[] = "legacy VBO probe skipped: active GPU is integrated-or-software";
  const char kEnabled[] = "legacy VBO probe enabled: compatibility-profile badge only";
  standin::SetProfileValue(L"BackendProbeOverlay", 1);
  InitializeCompanion();
  OnFrame(1);
  OnFrame(1);
  // The client attribute push is made by the probe and not by the diagnostic badge, so it marks a
  // probe draw.
  EXPECT_EQ(CountCalls("glPushClientAttrib(0x2)"), 0u);

  ChangeSetting(L"RequireDedicatedGpuForBackendProbe", 0);
  OnFrame(1);
  OnFrame(1);
  EXPECT_EQ(CountCalls("glPushClientAttrib(0x2)"), 2u);
  EXPECT_EQ(LinesStartingWith("legacy VBO probe"),
            (std::vector<std::string>{kSkipped, kEnabled}));

  // On a dedicated GPU the requirement is met.
  SetUp();
  // The renderer alone is enough here: "AMD Radeon" matches while the vendor stays at its default.
  standin::SetString(GL_RENDERER, "AMD Radeon Pro");
  standin::SetProfileValue(L"BackendProbeOverlay", 1);
  InitializeCompanion();
  OnFrame(1);
  EXPECT_EQ(CountCalls("glPushClientAttrib(0x2)"), 1u);
  EXPECT_EQ(LinesStartingWith("legacy VBO probe"), std::vector<std::string>{kEnabled});
}

TEST_F(ObserverTest, DiagnosticBadgeIsDrawnBeforeTheProbe) {
  standin::SetProfileValue(L"DiagnosticOverlay", 1);
  standin::SetProfileValue(L"BackendProbeOverlay", 1);
  standin::SetProfileValue(L"RequireDedicatedGpuForBackendProbe", 0);
  InitializeCompanion();
  OnFrame(1);
  const std::vector<std::string> &calls = standin::Calls();
  // Both badges begin with the same glPushAttrib call, so each is found by a call the other does
  // not make: the diagnostic badge by its background colour, the probe by its client attribute
  // push.
  auto badge = std::find(calls.begin(), calls.end(), "glColor4ub(12,20,14,210)");
  auto probe = std::find(calls.begin(), calls.end(), "glPushClientAttrib(0x2)");
  ASSERT_NE(badge, calls.end());
  // Needed before the comparison: a missing probe would give end(), which lies after the badge and
  // would pass as being in order.
  ASSERT_NE(probe, calls.end());
  EXPECT_LT(badge, probe);
}

}  // namespace
