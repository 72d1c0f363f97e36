// Drawing host batches through the modern backend: the record checks before
// anything is touched, the exact bracket of GL calls around a drawn batch and
// around one declined late, the growth of the vertex store, the viewport and
// texturing uniforms, and the counters.
#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "base/runtime.h"
#include "modern/backend.h"
#include "native_fixture.h"
#include "settings/settings.h"

namespace {

// The store size recorded for context 0x1, 0 when it has no record.
uint32_t StoreBytes() {
  const kv::ContextRecord *record = NativeTest::RecordOf(0x1);
  return record != nullptr ? record->backend.vboCapacityBytes : 0u;
}

using kv::g_runtime;

// Where vertexData ends: 36 bytes in a 32-bit process, 40 in a 64-bit one.
constexpr uint32_t kBatchMinSize = sizeof(void *) == 8 ? 40 : 36;

class BatchTest : public NativeTest {
 protected:
  void SetUp() override {
    NativeTest::SetUp();
    InitializeCompanion();
  }

  // A valid batch of count vertices; vertices are made for counts a test can
  // afford and shared otherwise (such a batch is never read).
  KelvaneOpenGL_BatchInfo Batch(uint32_t count) {
    if (vertices_.size() < count && count <= 200000) {
      vertices_.resize(count);
      for (uint32_t i = 0; i < count; ++i) {
        vertices_[i] = {static_cast<float>(i), static_cast<float>(2 * i), 0.5f, 0.25f,
                        {static_cast<uint8_t>(i), static_cast<uint8_t>(i + 1),
                         static_cast<uint8_t>(i + 2), 255}};
      }
    }
    if (vertices_.empty()) vertices_.resize(3);
    KelvaneOpenGL_BatchInfo batch = {};
    batch.size = kBatchMinSize;
    batch.version = kAbiVersion;
    batch.flags = 0;
    batch.texture = 77;
    batch.viewportWidth = 800;
    batch.viewportHeight = 600;
    batch.vertexCount = count;
    batch.vertexData = vertices_.data();
    return batch;
  }

  static void Activate() {
    ASSERT_TRUE(EnsureBackend());
    standin::ClearCalls();
    ClearLines();
  }

  // Distinct host state, so that each restore shows which value it put back.
  static void ScriptHostState() {
    standin::SetInteger(GL_CURRENT_PROGRAM, 11);
    standin::SetInteger(GL_VERTEX_ARRAY_BINDING, 12);
    standin::SetInteger(GL_ARRAY_BUFFER_BINDING, 13);
    standin::SetInteger(GL_ACTIVE_TEXTURE, 0x84C2);
    standin::SetInteger(GL_TEXTURE_BINDING_2D, 14);
  }

  std::vector<BatchVertex> vertices_;
};

// The calls from the state queries up to the bindings of step 17.
const std::vector<std::string> kSaveAndSet = {
    "glGetIntegerv(0x8B8D)", "glGetIntegerv(0x85B5)", "glGetIntegerv(0x8894)",
    "glGetIntegerv(0x84E0)", "glPushAttrib(0x46001)", "glActiveTexture(0x84C0)",
    "glGetIntegerv(0x8069)", "glEnable(0x0BE2)", "glBlendFunc(0x0302,0x0303)",
    "glDisable(0x0B71)", "glDisable(0x0B44)", "glDisable(0x0B50)", "glUseProgram(401)",
    "glBindVertexArray(201)", "glBindBuffer(0x8892,101)",
};

std::vector<std::string> Joined(std::vector<std::string> head,
                                const std::vector<std::string> &tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST_F(BatchTest, RecordChecksDeclineBeforeAnythingIsTouched) {
  struct Case {
    const char *name;
    void (*spoil)(KelvaneOpenGL_BatchInfo &);
  };
  const Case cases[] = {
      {"one byte short", [](KelvaneOpenGL_BatchInfo &b) { b.size = kBatchMinSize - 1; }},
      // 36 in a 64-bit process: the 32-bit record, whose vertexData has 4 bytes.
      {"vertexData half declared", [](KelvaneOpenGL_BatchInfo &b) { b.size = kBatchMinSize - 4; }},
      {"older version", [](KelvaneOpenGL_BatchInfo &b) { b.version = 0x10000; }},
      {"newer version", [](KelvaneOpenGL_BatchInfo &b) { b.version = kAbiVersion + 1; }},
      {"no vertices", [](KelvaneOpenGL_BatchInfo &b) { b.vertexData = nullptr; }},
      {"count 0", [](KelvaneOpenGL_BatchInfo &b) { b.vertexCount = 0; }},
      {"count 1", [](KelvaneOpenGL_BatchInfo &b) { b.vertexCount = 1; }},
      {"count 2", [](KelvaneOpenGL_BatchInfo &b) { b.vertexCount = 2; }},
      {"count 4", [](KelvaneOpenGL_BatchInfo &b) { b.vertexCount = 4; }},
      {"count 5", [](KelvaneOpenGL_BatchInfo &b) { b.vertexCount = 5; }},
      {"count above the limit", [](KelvaneOpenGL_BatchInfo &b) { b.vertexCount = 32769; }},
      {"width 0", [](KelvaneOpenGL_BatchInfo &b) { b.viewportWidth = 0; }},
      {"height 0", [](KelvaneOpenGL_BatchInfo &b) { b.viewportHeight = 0; }},
  };
  // A fresh context: a check that came after the backend's activation would
  // show as activation calls and an ACTIVE line.
  EXPECT_EQ(KelvaneOpenGL_DrawBatch(nullptr), 0);
  EXPECT_EQ(g_runtime.fallbacks.load(), 1);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    KelvaneOpenGL_BatchInfo batch = Batch(3);
    c.spoil(batch);
    int32_t fallbacks = g_runtime.fallbacks.load();

    EXPECT_EQ(KelvaneOpenGL_DrawBatch(&batch), 0);
    EXPECT_EQ(g_runtime.fallbacks.load(), fallbacks + 1);
  }
  EXPECT_TRUE(standin::Calls().empty());
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(RecordOf(0x1), nullptr);
  EXPECT_EQ(g_runtime.modernDraws.load(), 0);
}

TEST_F(BatchTest, BackendRefusalIsTheLastCheck) {
  const struct {
    const char *name;
    void (*script)();
    std::vector<std::string> calls;
  } cases[] = {
      {"modern backend off", [] { kv::g_settings.ModernBackend = false; }, {}},
      {"no current context", [] { standin::SetCurrentContext(0); }, {"wglGetCurrentContext()"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.script();
    KelvaneOpenGL_BatchInfo batch = Batch(3);
    EXPECT_EQ(KelvaneOpenGL_DrawBatch(&batch), 0);
    EXPECT_EQ(g_runtime.fallbacks.load(), 1);
    EXPECT_EQ(standin::Calls(), c.calls);
  }
}

TEST_F(BatchTest, BoundaryRecordsAreDrawn) {
  const struct {
    const char *name;
    uint32_t size;
    uint32_t count;
    uint32_t limit;
  } cases[] = {
      {"minimum size, count 3", kBatchMinSize, 3, 32768},
      {"larger record", 1000, 3, 32768},
      {"largest multiple of 3 under the default limit", kBatchMinSize, 32766, 32768},
      {"count equal to the limit", kBatchMinSize, 4098, 4098},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    kv::g_settings.ModernBackendMaxVertices = c.limit;
    KelvaneOpenGL_BatchInfo batch = Batch(c.count);
    batch.size = c.size;
    EXPECT_EQ(KelvaneOpenGL_DrawBatch(&batch), 1);
    EXPECT_EQ(g_runtime.fallbacks.load(), 0);
    EXPECT_EQ(CountCalls("glDrawArrays(0x0004,0," + std::to_string(c.count) + ")"), 1u);
  }
}

TEST_F(BatchTest, DrawnBatchMakesTheseCallsInThisOrder) {
  Activate();
  ScriptHostState();
  KelvaneOpenGL_BatchInfo batch = Batch(3);
  batch.flags = kBatchTextured;

  EXPECT_EQ(KelvaneOpenGL_DrawBatch(&batch), 1);

  EXPECT_EQ(standin::Calls(),
            Joined(Joined({"wglGetCurrentContext()"}, kSaveAndSet),
                   {"glBufferData(0x8892,65536,null,0x88E8)",
                    "glGetBufferParameteriv(0x8892,0x8764)",
                    "glBufferSubData(0x8892,0,60,data)", "glUniform2f(0,800,600)",
                    "glUniform1i(1,0)", "glUniform1i(2,1)", "glBindTexture(0x0DE1,77)",
                    "glDrawArrays(0x0004,0,3)",
                    // restore
                    "glBindTexture(0x0DE1,14)", "glBindBuffer(0x8892,13)",
                    "glBindVertexArray(12)", "glUseProgram(11)", "glActiveTexture(0x84C2)",
                    "glPopAttrib()"}));

  std::vector<uint8_t> sent(reinterpret_cast<const uint8_t *>(batch.vertexData),
                            reinterpret_cast<const uint8_t *>(batch.vertexData) + 60);
  EXPECT_EQ(standin::LastUploadedBytes(), sent);
  EXPECT_EQ(g_runtime.modernDraws.load(), 1);
  EXPECT_EQ(g_runtime.vertices.load(), 3);
  EXPECT_EQ(g_runtime.fallbacks.load(), 0);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(BatchTest, UnfittingStoreDeclinesAfterRestoringInOrder) {
  // A limit above the clamp, set directly, lets a count pass whose 32-bit
  // byte count (3221225472 x 20) wraps to 0; such a batch is refused after
  // the host's state was saved, and everything is put back.
  Activate();
  ScriptHostState();
  kv::g_settings.ModernBackendMaxVertices = 0xFFFFFFFFu;
  KelvaneOpenGL_BatchInfo batch = Batch(3221225472u);

  EXPECT_EQ(KelvaneOpenGL_DrawBatch(&batch), 0);

  EXPECT_EQ(GlCalls(), Joined(kSaveAndSet, {"glBindBuffer(0x8892,13)", "glBindVertexArray(12)",
                                            "glUseProgram(11)", "glBindTexture(0x0DE1,14)",
                                            "glActiveTexture(0x84C2)", "glPopAttrib()"}));
  EXPECT_EQ(g_runtime.fallbacks.load(), 1);
  EXPECT_EQ(g_runtime.modernDraws.load(), 0);
  EXPECT_EQ(g_runtime.vertices.load(), 0);
  EXPECT_EQ(StoreBytes(), 0u);
}

// glBufferData fails silently when memory runs out; only the size the driver
// then reports counts. A store that did not grow declines the batch after
// restoring the host's state, and the capacity recorded stays what the store
// has, so the next batch that needs more tries the growth again. A negative
// size is no store at all, not a huge one.
TEST_F(BatchTest, StoreThatDidNotGrowDeclinesAndKeepsItsTrueSize) {
  const struct {
    const char *name;
    uint32_t grownFirst;  // a store made before the failing growth, 0 = none
    std::optional<GLint> sizeAnswer;  // none: the store's true size, glBufferData failing
    uint32_t count;
    uint32_t recorded;  // vboCapacityBytes after the decline
  } cases[] = {
      {"first store", 0, std::nullopt, 3, 0},
      {"growth from 65536", 3, std::nullopt, 3279, 65536},
      {"size answered negative", 0, -1, 3, 0},
      {"size answered as the lowest int", 0, INT32_MIN, 3, 0},
      {"size answered negative after a growth", 3, -65536, 3279, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Activate();
    if (c.grownFirst != 0) {
      KelvaneOpenGL_BatchInfo first = Batch(c.grownFirst);
      ASSERT_EQ(KelvaneOpenGL_DrawBatch(&first), 1);
    }
    ScriptHostState();
    standin::SetBufferDataFails(!c.sizeAnswer);
    standin::SetBufferSizeAnswer(c.sizeAnswer);
    standin::ClearCalls();
    const int32_t draws = g_runtime.modernDraws.load();
    KelvaneOpenGL_BatchInfo batch = Batch(c.count);

    EXPECT_EQ(KelvaneOpenGL_DrawBatch(&batch), 0);

    EXPECT_EQ(StoreBytes(), c.recorded);
    EXPECT_EQ(CallsStartingWith("glBufferData").size(), 1u);
    EXPECT_TRUE(CallsStartingWith("glBufferSubData").empty());
    EXPECT_TRUE(CallsStartingWith("glDrawArrays").empty());
    std::vector<std::string> gl = GlCalls();
    std::vector<std::string> tail(gl.end() - 6, gl.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"glBindBuffer(0x8892,13)", "glBindVertexArray(12)",
                                              "glUseProgram(11)", "glBindTexture(0x0DE1,14)",
                                              "glActiveTexture(0x84C2)", "glPopAttrib()"}));
    EXPECT_EQ(g_runtime.fallbacks.load(), 1);
    EXPECT_EQ(g_runtime.modernDraws.load(), draws);

    // Once memory is there again, the same batch grows the store and draws.
    standin::SetBufferDataFails(false);
    standin::SetBufferSizeAnswer(std::nullopt);
    EXPECT_EQ(KelvaneOpenGL_DrawBatch(&batch), 1);
    EXPECT_GE(StoreBytes(), c.count * 20);
  }
}

TEST_F(BatchTest, StoreGrowsByDoublingUpToTheLimitAndNeverShrinks) {
  const struct {
    uint32_t capacity;  // before the batch
    uint32_t limit;     // ModernBackendMaxVertices
    uint32_t count;
    uint32_t allocated;  // glBufferData size, 0 = store reused
  } cases[] = {
      {0, 32768, 6, 65536},             // the first store
      {0, 32768, 32766, 655360},        // doubled from 65536, cut to the limit
      {0, 4096, 4095, 81920},           // doubled to 131072, cut to 4096 x 20
      {65536, 32768, 3276, 0},          // 65520 bytes fit
      {65536, 32768, 3279, 131072},     // one doubling
      {65536, 4096, 4095, 81920},
      {65536, 131072, 131070, 2621440}, // 65536 x 64, cut to 131072 x 20
      {81920, 131072, 4098, 163840},    // doubling starts from the current store
      {2621440, 32768, 30, 0},          // reused above a lowered limit
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.capacity << " " << c.limit << " " << c.count);
    SetUp();
    Activate();
    RecordOf(0x1)->backend.vboCapacityBytes = c.capacity;
    kv::g_settings.ModernBackendMaxVertices = c.limit;
    KelvaneOpenGL_BatchInfo batch = Batch(c.count);

    EXPECT_EQ(KelvaneOpenGL_DrawBatch(&batch), 1);

    std::vector<std::string> allocations = CallsStartingWith("glBufferData");
    if (c.allocated == 0) {
      EXPECT_TRUE(allocations.empty());
      EXPECT_EQ(StoreBytes(), c.capacity);
    } else {
      EXPECT_EQ(allocations, std::vector<std::string>{"glBufferData(0x8892," +
                                                      std::to_string(c.allocated) +
                                                      ",null,0x88E8)"});
      EXPECT_EQ(StoreBytes(), c.allocated);
    }
    EXPECT_EQ(CallsStartingWith("glBufferSubData"),
              std::vector<std::string>{"glBufferSubData(0x8892,0," +
                                       std::to_string(c.count * 20) + ",data)"});
  }
}

TEST_F(BatchTest, ViewportReachesTheShaderAsUnsignedFloats) {
  const struct {
    uint32_t width;
    uint32_t height;
    const char *uniform;
  } cases[] = {
      {800, 600, "glUniform2f(0,800,600)"},
      {0x80000000u, 16777217u, "glUniform2f(0,2147483648,16777216)"},
      {0xFFFFFFFFu, 1, "glUniform2f(0,4294967296,1)"},
  };
  Activate();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.uniform);
    standin::ClearCalls();
    KelvaneOpenGL_BatchInfo batch = Batch(3);
    batch.viewportWidth = c.width;
    batch.viewportHeight = c.height;
    EXPECT_EQ(KelvaneOpenGL_DrawBatch(&batch), 1);
    EXPECT_EQ(CallsStartingWith("glUniform2f"), std::vector<std::string>{c.uniform});
  }
}

TEST_F(BatchTest, OnlyBitZeroOfTheLowestFlagByteTextures) {
  const struct {
    uint32_t flags;
    bool textured;
  } cases[] = {
      {0, false}, {1, true}, {0xFFFFFFFEu, false}, {0xFFFFFFFFu, true}, {0x100, false},
  };
  Activate();
  ScriptHostState();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.flags);
    standin::ClearCalls();
    KelvaneOpenGL_BatchInfo batch = Batch(3);
    batch.flags = c.flags;
    EXPECT_EQ(KelvaneOpenGL_DrawBatch(&batch), 1);
    EXPECT_EQ(CountCalls(c.textured ? "glUniform1i(2,1)" : "glUniform1i(2,0)"), 1u);
    EXPECT_EQ(CountCalls(c.textured ? "glBindTexture(0x0DE1,77)" : "glBindTexture(0x0DE1,0)"),
              1u);
  }
}

TEST_F(BatchTest, CountersWrapAndReachQueryState) {
  g_runtime.vertices.store(INT32_MAX - 1);
  for (int i = 0; i < 3; ++i) {
    KelvaneOpenGL_BatchInfo batch = Batch(3);
    EXPECT_EQ(KelvaneOpenGL_DrawBatch(&batch), 1);
  }
  KelvaneOpenGL_BatchInfo declined = Batch(4);
  EXPECT_EQ(KelvaneOpenGL_DrawBatch(&declined), 0);

  KelvaneOpenGL_State state = {};
  state.size = kStateSize;
  ASSERT_EQ(KelvaneOpenGL_QueryState(&state), 1);
  EXPECT_EQ(state.modernDraws, 3);
  EXPECT_EQ(state.vertices, INT32_MIN + 7);
  EXPECT_EQ(state.fallbacks, 1);
  EXPECT_EQ(state.frames, 0);
  EXPECT_EQ(state.modernActive, 1u);
}

}  // namespace
