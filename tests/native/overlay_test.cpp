// The two badges: the diagnostic badge's size gate and exact call sequence,
// and the probe badge's gates, per-context buffer, upload, retries and its
// release at shutdown.
#include <string.h>

#include <string>
#include <vector>

#include "gl/gl_api.h"
#include "native_fixture.h"
#include "overlay/badges.h"

namespace {


// Both badges ask for the viewport and the matrix mode before they test the size, so these two
// calls appear even when nothing is drawn.
const std::vector<std::string> kViewportQueries = {"glGetIntegerv(0x0BA2)",
                                                   "glGetIntegerv(0x0BA0)"};

// Takes head by value, so shared lists such as kViewportQueries stay unchanged.
std::vector<std::string> Joined(std::vector<std::string> head,
                                const std::vector<std::string> &tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

class OverlayTest : public NativeTest {};

// One pixel short in either direction is enough to stop the badge, before any state is pushed. A
// query that writes nothing must count as too small, not leave the size undefined.
TEST_F(OverlayTest, DiagnosticBadgeNeeds48By48) {
  const struct {
    const char *name;
    std::vector<GLint> viewport;  // empty = the query writes nothing
  } cases[] = {
      {"47 wide", {0, 0, 47, 600}},
      {"47 high", {0, 0, 600, 47}},
      {"no context", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    standin::SetIntegers(GL_VIEWPORT, c.viewport);
    kv::DrawDiagnosticBadge();
    EXPECT_EQ(standin::Calls(), kViewportQueries);
  }
}

// Uses the smallest viewport that passes, 48 by 48. The host's matrix mode is restored by hand
// after both matrices are popped, each under its own mode; when the query wrote nothing, 0x1700
// takes its place.
TEST_F(OverlayTest, DiagnosticBadgeCallsInOrder) {
  const struct {
    const char *name;
    bool modeRejected;
    const char *restoredMode;
  } cases[] = {
      {"host left GL_TEXTURE", false, "glMatrixMode(0x1702)"},
      {"matrix mode query writes nothing", true, "glMatrixMode(0x1700)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    standin::SetIntegers(GL_VIEWPORT, {100, 50, 48, 48});  // the origin plays no part
    if (c.modeRejected)
      standin::RejectInteger(GL_MATRIX_MODE);
    else
      standin::SetInteger(GL_MATRIX_MODE, 0x1702);

    kv::DrawDiagnosticBadge();

    // The background square runs from 14 to 48, which is why 48 is the limit. The three bars are 4
    // high and start 9 apart, at 20, 29 and 38, with widths of 24, 20 and 15.
    EXPECT_EQ(standin::Calls(),
              Joined(kViewportQueries,
                     {"glPushAttrib(0x47905)",
                      "glMatrixMode(0x1701)", "glPushMatrix()", "glLoadIdentity()",
                      "glOrtho(0,48,48,0,-1,1)",
                      "glMatrixMode(0x1700)", "glPushMatrix()", "glLoadIdentity()",
                      "glDisable(0x0DE1)", "glDisable(0x0B71)", "glDisable(0x0B44)",
                      "glDisable(0x0C11)", "glEnable(0x0BE2)", "glBlendFunc(0x0302,0x0303)",
                      "glColor4ub(12,20,14,210)", "glBegin(0x0007)",
                      "glVertex2i(14,14)", "glVertex2i(48,14)", "glVertex2i(48,48)",
                      "glVertex2i(14,48)", "glEnd()",
                      "glColor4ub(91,255,124,255)", "glBegin(0x0007)",
                      "glVertex2i(19,20)", "glVertex2i(43,20)", "glVertex2i(43,24)",
                      "glVertex2i(19,24)",
                      "glVertex2i(19,29)", "glVertex2i(39,29)", "glVertex2i(39,33)",
                      "glVertex2i(19,33)",
                      "glVertex2i(19,38)", "glVertex2i(34,38)", "glVertex2i(34,42)",
                      "glVertex2i(19,42)", "glEnd()",
                      "glPopMatrix()", "glMatrixMode(0x1701)", "glPopMatrix()", c.restoredMode,
                      "glPopAttrib()"}));
  }
}

// The draw part of a probe frame, after any buffer creation.
std::vector<std::string> ProbeDraw(const char *hostBuffer) {
  // Holds for an 800 by 600 viewport, buffer 101 and the default matrix mode. A vertex takes 12
  // bytes, two 4-byte floats and then four colour bytes at offset 8, and the 16 vertices make four
  // quads. The host's buffer binding is read before the probe binds its own and put back after the
  // draw, which is why its name is a parameter.
  return {"glPushAttrib(0x47905)", "glPushClientAttrib(0x2)",
          "glMatrixMode(0x1701)", "glPushMatrix()", "glLoadIdentity()",
          "glOrtho(0,800,600,0,-1,1)",
          "glMatrixMode(0x1700)", "glPushMatrix()", "glLoadIdentity()",
          "glDisable(0x0DE1)", "glDisable(0x0B71)", "glDisable(0x0B44)",
          "glEnable(0x0BE2)", "glBlendFunc(0x0302,0x0303)",
          "glGetIntegerv(0x8894)", "glBindBuffer(0x8892,101)",
          "glEnableClientState(0x8074)", "glEnableClientState(0x8076)",
          "glVertexPointer(2,0x1406,12,0)", "glColorPointer(4,0x1401,12,8)",
          "glDrawArrays(0x0007,0,16)",
          std::string("glBindBuffer(0x8892,") + hostBuffer + ")",
          "glPopMatrix()", "glMatrixMode(0x1701)", "glPopMatrix()", "glMatrixMode(0x1700)",
          "glPopClientAttrib()", "glPopAttrib()"};
}

TEST_F(OverlayTest, ProbeNeeds64By64BeforeAskingForAContext) {
  for (const std::vector<GLint> &viewport :
       {std::vector<GLint>{0, 0, 63, 1000}, std::vector<GLint>{0, 0, 1000, 63}}) {
    SCOPED_TRACE(viewport[2]);
    SetUp();
    standin::SetIntegers(GL_VIEWPORT, viewport);
    kv::DrawLegacyProbeBadge();
    // No wglGetCurrentContext call follows the queries, so the size test comes first.
    EXPECT_EQ(standin::Calls(), kViewportQueries);
  }
}

// The viewport passes here, so it is the missing context that stops the probe, before any entry
// point is looked up or buffer made.
TEST_F(OverlayTest, ProbeWithoutContextDrawsNothing) {
  standin::SetCurrentContext(0);
  kv::DrawLegacyProbeBadge();
  EXPECT_EQ(standin::Calls(), Joined(kViewportQueries, {"wglGetCurrentContext()"}));
}

TEST_F(OverlayTest, ProbeFirstFrameFillsABufferThenDraws) {
  standin::SetIntegers(GL_VIEWPORT, {0, 0, 800, 600});
  // A binding other than zero shows that the host's own buffer comes back, once after the upload
  // and again after the draw.
  standin::SetInteger(GL_ARRAY_BUFFER_BINDING, 7);

  kv::DrawLegacyProbeBadge();

  // GlCalls leaves out the entry point lookups and the context query. The upload is 192 bytes, 16
  // vertices of 12 bytes each.
  EXPECT_EQ(GlCalls(), Joined(Joined(kViewportQueries,
                                     {"glGenBuffers(1)", "glGetIntegerv(0x8894)",
                                      "glBindBuffer(0x8892,101)",
                                      "glBufferData(0x8892,192,data,0x88E4)",
                                      "glBindBuffer(0x8892,7)"}),
                              ProbeDraw("7")));
  ASSERT_NE(RecordOf(0x1), nullptr);
  EXPECT_EQ(RecordOf(0x1)->probeVbo, 101u);

  // Later frames on the same context draw from the same buffer.
  standin::ClearCalls();
  kv::DrawLegacyProbeBadge();
  EXPECT_EQ(GlCalls(), Joined(kViewportQueries, ProbeDraw("7")));
  EXPECT_TRUE(CallsStartingWith("wglGetProcAddress").empty());
}

// Checks the uploaded bytes themselves, since the call log shows only their number. The positions
// are those of the diagnostic badge, the background square first and then the three bars; only the
// colours differ.
TEST_F(OverlayTest, ProbeUploadsTheBadgeTable) {
  const struct {
    float x, y;
    uint8_t r, g, b, a;
  } table[16] = {
      {14, 14, 10, 20, 35, 210}, {48, 14, 10, 20, 35, 210}, {48, 48, 10, 20, 35, 210},
      {14, 48, 10, 20, 35, 210}, {19, 20, 74, 182, 255, 255}, {43, 20, 74, 182, 255, 255},
      {43, 24, 74, 182, 255, 255}, {19, 24, 74, 182, 255, 255}, {19, 29, 74, 182, 255, 255},
      {39, 29, 74, 182, 255, 255}, {39, 33, 74, 182, 255, 255}, {19, 33, 74, 182, 255, 255},
      {19, 38, 74, 182, 255, 255}, {34, 38, 74, 182, 255, 255}, {34, 42, 74, 182, 255, 255},
      {19, 42, 74, 182, 255, 255},
  };
  std::vector<uint8_t> expected;
  for (const auto &v : table) {
    // Written out by offset, x at 0, y at 4 and the colour from 8 to 11, to match the pointers
    // given to glVertexPointer and glColorPointer.
    uint8_t bytes[12];
    memcpy(bytes, &v.x, 4);
    memcpy(bytes + 4, &v.y, 4);
    bytes[8] = v.r;
    bytes[9] = v.g;
    bytes[10] = v.b;
    bytes[11] = v.a;
    expected.insert(expected.end(), bytes, bytes + 12);
  }

  kv::DrawLegacyProbeBadge();
  EXPECT_EQ(standin::LastUploadedBytes(), expected);
}

TEST_F(OverlayTest, ProbeRetriesTheTableLoadUntilItSucceedsOnce) {
  // One entry point without an address fails the whole load. The next frame then starts over, as
  // the repeated glGenBuffers lookup shows, and nothing is drawn in the meantime.
  standin::SetWglAnswer("glBindBuffer", 0);
  for (int frame = 0; frame < 2; ++frame) {
    standin::ClearCalls();
    kv::DrawLegacyProbeBadge();
    EXPECT_EQ(CallsStartingWith("wglGetProcAddress(glGenBuffers)").size(), 1u);
    EXPECT_EQ(CountCalls("glPushAttrib(0x47905)"), 0u);
  }

  standin::SetWglAnswer("glBindBuffer", standin::FakeEntry("glBindBuffer"));
  standin::ClearCalls();
  kv::DrawLegacyProbeBadge();
  EXPECT_EQ(CountCalls("glPushAttrib(0x47905)"), 1u);

  standin::ClearCalls();
  standin::SetCurrentContext(0x2);  // even a new context does not load it again
  kv::DrawLegacyProbeBadge();
  EXPECT_TRUE(CallsStartingWith("wglGetProcAddress").empty());
  EXPECT_EQ(CountCalls("glPushAttrib(0x47905)"), 1u);
}

// Name 0 means that no buffer was made. The probe must neither upload nor draw, and it keeps no
// record, so the next frame asks again and can succeed.
TEST_F(OverlayTest, ProbeWithoutABufferNameTriesAgainNextFrame) {
  standin::SetNextBufferName(0);
  kv::DrawLegacyProbeBadge();
  EXPECT_EQ(CountCalls("glGenBuffers(1)"), 1u);
  EXPECT_EQ(CountCalls("glPushAttrib(0x47905)"), 0u);
  EXPECT_EQ(CallsStartingWith("glBufferData").size(), 0u);
  EXPECT_EQ(RecordOf(0x1), nullptr) << "nothing kept for the context";

  standin::SetNextBufferName(150);
  standin::ClearCalls();
  kv::DrawLegacyProbeBadge();
  EXPECT_EQ(CountCalls("glGenBuffers(1)"), 1u);
  EXPECT_EQ(CountCalls("glPushAttrib(0x47905)"), 1u);
  EXPECT_EQ(RecordOf(0x1)->probeVbo, 150u);
}

// Each context gets one buffer, made once: a return draws from it again.
// (Before, a return to a context made it another one.)
TEST_F(OverlayTest, ProbeMakesOneBufferPerContextAndFindsItAgain) {
  kv::DrawLegacyProbeBadge();
  standin::SetCurrentContext(0x2);
  standin::ClearCalls();

  kv::DrawLegacyProbeBadge();

  EXPECT_EQ(CountCalls("glGenBuffers(1)"), 1u);
  EXPECT_EQ(CountCalls("glBufferData(0x8892,192,data,0x88E4)"), 1u);
  EXPECT_TRUE(CallsStartingWith("glDeleteBuffers").empty());
  EXPECT_EQ(RecordOf(0x2)->probeVbo, 102u);

  standin::ClearCalls();
  // No buffer is uploaded in these three frames, so each binds its own buffer once: 101 on the two
  // visits to context 0x1 and 102 on the one between them.
  for (uintptr_t context : {uintptr_t{0x1}, uintptr_t{0x2}, uintptr_t{0x1}}) {
    standin::SetCurrentContext(context);
    kv::DrawLegacyProbeBadge();
  }
  EXPECT_EQ(CountCalls("glGenBuffers(1)"), 0u);
  EXPECT_EQ(CountCalls("glBindBuffer(0x8892,101)"), 2u);
  EXPECT_EQ(CountCalls("glBindBuffer(0x8892,102)"), 1u);
  EXPECT_EQ(RecordOf(0x1)->probeVbo, 101u);
}

// Buffer names belong to a context, so deleting 101 while another context is current could hit a
// buffer of the host's. Shutdown therefore deletes only on the context that made the buffer and
// makes no GL call otherwise.
TEST_F(OverlayTest, ShutdownDeletesTheProbeBufferOnlyOnItsContext) {
  const struct {
    const char *name;
    uintptr_t current;
    std::vector<std::string> deletes;
  } cases[] = {
      {"probe's context current", 0x1, {"glDeleteBuffers(1,101)"}},
      {"another context current", 0x2, {}},
      {"no context current", 0, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    InitializeCompanion();
    // Makes buffer 101 in context 0x1, the default; the switch to the row's context has to come
    // after it.
    kv::DrawLegacyProbeBadge();
    standin::SetCurrentContext(c.current);
    standin::ClearCalls();

    KelvaneOpenGL_Shutdown();

    EXPECT_EQ(GlCalls(), c.deletes);
    // A buffer that could not be deleted stays with its context for later.
    EXPECT_EQ(RecordOf(0x1) == nullptr, !c.deletes.empty());
  }
}

}  // namespace
