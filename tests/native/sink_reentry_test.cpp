// A log sink that calls the exports back from inside each kind of line. The
// nested Initialize, Shutdown, OnFrame and DrawBatch on the sink's thread are
// refused (DrawBatch counting a fallback); Handshake and QueryState answer as
// usual. Each case runs twice, with a plain sink and with the re-entering
// one: the GL calls, the lines and the counters must be the same, apart from
// the fallbacks of the refused batches, and no table may be left half
// released. ASan runs with these tests, so a use after release fails them.
#include <string.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "base/runtime.h"
#include "gl/gl_api.h"
#include "modern/backend.h"
#include "line_cases.h"
#include "native_fixture.h"

namespace {

using kv::g_runtime;

enum class Nested { kHandshake, kInitialize, kShutdown, kOnFrame, kDrawBatch, kQueryState };

const struct {
  Nested which;
  const char *name;
} kNestedCalls[] = {
    {Nested::kHandshake, "Handshake"}, {Nested::kInitialize, "Initialize"},
    {Nested::kShutdown, "Shutdown"},   {Nested::kOnFrame, "OnFrame"},
    {Nested::kDrawBatch, "DrawBatch"}, {Nested::kQueryState, "QueryState"},
};

// What the re-entering sink did: the export it calls, and per line whether
// the companion was initialized then and what the nested call answered.
struct Reentry {
  bool on = false;
  Nested which = Nested::kHandshake;
  std::vector<int> initializedAtLine;
  std::vector<int> answers;
};
Reentry g_reentry;

void ReenteringSink(const char *line) {
  NativeTest::CaptureLine(line);
  if (!g_reentry.on) return;
  g_reentry.initializedAtLine.push_back(g_runtime.initialized.load());
  int answer = -1;  // for the exports without a result
  switch (g_reentry.which) {
    case Nested::kHandshake:
      answer = KelvaneOpenGL_Handshake(kAbiVersion, 0x60000) == kHandshakeAnswer ? 1 : 0;
      break;
    case Nested::kInitialize: {
      KelvaneOpenGL_InitInfo info = {};
      info.size = sizeof info;
      info.version = kAbiVersion;
      info.logFn = ReenteringSink;
      answer = KelvaneOpenGL_Initialize(&info);
      break;
    }
    case Nested::kShutdown:
      KelvaneOpenGL_Shutdown();
      break;
    case Nested::kOnFrame: {
      const KelvaneOpenGL_FrameInfo frame = NativeTest::Frame(9);
      KelvaneOpenGL_OnFrame(&frame);
      break;
    }
    case Nested::kDrawBatch: {
      const KelvaneOpenGL_BatchInfo batch = NativeTest::Triangle();
      answer = KelvaneOpenGL_DrawBatch(&batch);
      break;
    }
    case Nested::kQueryState: {
      KelvaneOpenGL_State state;
      state.size = sizeof state;
      answer = KelvaneOpenGL_QueryState(&state);
      break;
    }
  }
  g_reentry.answers.push_back(answer);
}

std::vector<std::string> WithoutFallbacks(std::vector<std::string> lines) {
  static const std::regex fallbacks(" fallbacks=-?[0-9]+$");
  for (std::string &line : lines) line = std::regex_replace(line, fallbacks, " fallbacks=");
  return lines;
}

// What one run leaves to compare.
struct Outcome {
  std::vector<std::string> glCalls;
  std::vector<std::string> lines;
  int32_t frames, modernDraws, vertices, fallbacks, initialized;
};

class SinkReentryTest : public NativeTest {
 protected:
  Outcome Run(const LineCase &c, bool reenter, Nested which) {
    SetUp();
    g_reentry = Reentry{};
    g_reentry.which = which;
    c.script();
    g_reentry.on = reenter;
    KelvaneOpenGL_InitInfo info = {};
    info.size = sizeof info;
    info.version = kAbiVersion;
    info.logFn = ReenteringSink;
    EXPECT_EQ(KelvaneOpenGL_Initialize(&info), 1);
    c.action();
    g_reentry.on = false;
    return Outcome{GlCalls(),
                   Lines(),
                   g_runtime.frames.load(),
                   g_runtime.modernDraws.load(),
                   g_runtime.vertices.load(),
                   g_runtime.fallbacks.load(),
                   g_runtime.initialized.load()};
  }

  // In every record the modern table is whole or empty, a ready backend has
  // its objects, and no claim is left held.
  static void ExpectNothingHalfReleased() {
    for (const kv::ContextRecord &record : kv::g_contextRecords.records) {
      const kv::ModernBackendState &backend = record.backend;
      const auto *slots = reinterpret_cast<const kv::GlProc *>(&backend.gl);
      size_t set = 0;
      for (size_t i = 0; i < sizeof backend.gl / sizeof(kv::GlProc); ++i)
        set += slots[i] != nullptr;
      EXPECT_TRUE(set == 0 || set == 28) << set << " of 28 slots set";
      EXPECT_NE(record.word.load(), kv::ContextRecord::kBusy);
      if (record.readyContext.load() != nullptr) {
        EXPECT_EQ(set, 28u);
        EXPECT_NE(backend.program, 0u);
        EXPECT_NE(backend.vbo, 0u);
        EXPECT_NE(backend.vao, 0u);
      }
    }
  }
};

TEST_F(SinkReentryTest, NestedExportsChangeNothingUnderAnyLine) {
  for (const LineCase &c : LineCases()) {
    for (const auto &nested : kNestedCalls) {
      SCOPED_TRACE(std::string(nested.name) + " from the line " + c.line);
      const Outcome plain = Run(c, false, nested.which);
      const Outcome reentered = Run(c, true, nested.which);
      ExpectNothingHalfReleased();

      size_t provoked = 0;
      for (const std::string &line : reentered.lines)
        provoked += line.compare(0, strlen(c.line), c.line) == 0;
      ASSERT_GT(provoked, 0u) << "the case never sent its line";

      EXPECT_EQ(reentered.glCalls, plain.glCalls);
      // Heartbeats report the fallbacks, which refused nested batches raise.
      EXPECT_EQ(WithoutFallbacks(reentered.lines), WithoutFallbacks(plain.lines));
      EXPECT_EQ(reentered.frames, plain.frames) << "a nested frame was counted";
      EXPECT_EQ(reentered.modernDraws, plain.modernDraws);
      EXPECT_EQ(reentered.vertices, plain.vertices);
      EXPECT_EQ(reentered.initialized, plain.initialized);

      const std::vector<int> &answers = g_reentry.answers;
      ASSERT_EQ(answers.size(), reentered.lines.size());
      const int32_t nestedBatches =
          nested.which == Nested::kDrawBatch ? static_cast<int32_t>(answers.size()) : 0;
      EXPECT_EQ(reentered.fallbacks, plain.fallbacks + nestedBatches)
          << "each refused nested batch counts as declined";
      for (size_t i = 0; i < answers.size(); ++i) {
        switch (nested.which) {
          case Nested::kHandshake:
            EXPECT_EQ(answers[i], 1);
            break;
          case Nested::kInitialize:
          case Nested::kDrawBatch:
            EXPECT_EQ(answers[i], 0) << "line " << i;
            break;
          case Nested::kQueryState:
            EXPECT_EQ(answers[i], g_reentry.initializedAtLine[i] != 0 ? 1 : 0) << "line " << i;
            break;
          case Nested::kShutdown:
          case Nested::kOnFrame:
            break;
        }
      }

      // Outside the sink nothing is refused any more.
      KelvaneOpenGL_Shutdown();
      EXPECT_EQ(g_runtime.initialized.load(), 0);
      EXPECT_TRUE(RecordOf(0x1) == nullptr);
    }
  }
}

}  // namespace
