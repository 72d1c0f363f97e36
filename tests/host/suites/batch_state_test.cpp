// The host's OpenGL state around DrawBatch, on the real driver. The host's
// state is first made unusual (own program, vertex array and buffers, unit 2
// active with textures on several units, odd blend, depth, cull, scissor,
// matrices, current colour...), then recorded before and after each call:
// drawn batches (the first one building the backend included), textured and
// untextured, and every kind of declined batch must leave every recorded item
// as it was. The GL error flag is neither raised nor taken by the library.
#include <ostream>
#include <string>
#include <vector>

#include "batch_support.h"
#include "gl_state_recorder.h"
#include "host_gl.h"
#include "lifecycle_lines.h"
#include "unusual_host_state.h"

namespace kvtest {
namespace {

const Rgba kTeal = {0, 128, 128, 200};

class BatchState : public KelvaneGlTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KelvaneGlTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
    texture_ = MakeNearestTexture(1, 1, {{250, 200, 150, 255}});
    std::string error;
    ASSERT_TRUE(host_.Apply(&error)) << error;
    vertices_ = MakeRectTriangles(12, 4, 4, 40, 30, kTeal);
  }

  void TearDown() override {
    glDeleteTextures(1, &texture_);
    KelvaneGlTest::TearDown();
  }

  KelvaneOpenGL_BatchInfo Batch(bool textured) const {
    KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices_, 64, 48);
    batch.flags = textured ? kBatchTextured : 0;
    batch.texture = texture_;
    return batch;
  }

  // Draws or offers `batch` and expects `result` and an unchanged state.
  void ExpectStateKept(const KelvaneOpenGL_BatchInfo &batch, int32_t result, const std::string &what) {
    const GlState before = RecordGlState();
    EXPECT_EQ(kv().DrawBatch(&batch), result) << what;
    const std::string changed = DescribeGlStateDiff(before, RecordGlState());
    EXPECT_TRUE(changed.empty()) << what << " changed the host's state:\n" << changed;
  }

  UnusualHostState host_;
  GLuint texture_ = 0;
  std::vector<BatchVertex> vertices_;
};

TEST_F(BatchState, RecordingItselfIsCleanAndSeesTheUnusualState) {
  ASSERT_EQ(DrainGlErrors(), static_cast<GLenum>(GL_NO_ERROR));
  const GlState state = RecordGlState();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "recording raised a GL error";
  // A recording that missed the host's state would make every comparison moot.
  EXPECT_EQ(*state.Find("GL_CURRENT_PROGRAM"), std::vector<double>{static_cast<double>(host_.program())});
  EXPECT_EQ(*state.Find("GL_ACTIVE_TEXTURE"), std::vector<double>{GL_TEXTURE2});
  EXPECT_EQ(*state.Find("GL_TEXTURE_BINDING_2D[unit 0]"),
            std::vector<double>{static_cast<double>(host_.texture(0))});
  EXPECT_EQ(*state.Find("GL_MATRIX_MODE"), std::vector<double>{GL_TEXTURE});
  EXPECT_EQ(DiffGlState(state, RecordGlState()), std::vector<std::string>{});
}

TEST_F(BatchState, DrawnBatchesLeaveTheHostStateAsFound) {
  // The first batch builds the backend on this context; the later ones reuse it.
  ExpectStateKept(Batch(false), 1, "the first (activating) untextured batch");
  ExpectStateKept(Batch(true), 1, "a textured batch");
  ExpectStateKept(Batch(false), 1, "a later untextured batch");
  const std::vector<BatchVertex> big = MakeCellGrid(3300, 64);  // grows the vertex store
  ExpectStateKept(MakeBatchInfo(big, 64, 64), 1, "a batch that grows the store");
}

struct Decline {
  const char *name;
  void (*spoil)(KelvaneOpenGL_BatchInfo *batch);
};

void PrintTo(const Decline &d, std::ostream *os) { *os << d.name; }

const Decline kDeclines[] = {
    {"SizeBelow36", [](KelvaneOpenGL_BatchInfo *b) { b->size = 35; }},
    {"OtherVersion", [](KelvaneOpenGL_BatchInfo *b) { b->version = kAbiVersion + 1; }},
    {"NullVertices", [](KelvaneOpenGL_BatchInfo *b) { b->vertexData = nullptr; }},
    {"CountZero", [](KelvaneOpenGL_BatchInfo *b) { b->vertexCount = 0; }},
    {"CountFour", [](KelvaneOpenGL_BatchInfo *b) { b->vertexCount = 4; }},
    // A multiple of 3 above the default limit of 32768.
    {"CountOverLimit", [](KelvaneOpenGL_BatchInfo *b) { b->vertexCount = 32769; }},
    {"ViewportWidthZero", [](KelvaneOpenGL_BatchInfo *b) { b->viewportWidth = 0; }},
    {"ViewportHeightZero", [](KelvaneOpenGL_BatchInfo *b) { b->viewportHeight = 0; }},
};

class BatchStateDecline : public BatchState, public ::testing::WithParamInterface<Decline> {};

TEST_P(BatchStateDecline, LeavesTheHostStateAsFoundBeforeAndAfterActivation) {
  // Enough vertices behind the pointer for every count in the table.
  const std::vector<BatchVertex> vertices = MakeRectTriangles(32769, 4, 4, 40, 30, kTeal);
  KelvaneOpenGL_BatchInfo spoiled = MakeBatchInfo(vertices, 64, 48);
  GetParam().spoil(&spoiled);

  ExpectStateKept(spoiled, 0, "declined before the backend exists");
  EXPECT_EQ(CountLinesEqual(kModernActiveLine), 0u) << "a refused record activated the backend";
  const KelvaneOpenGL_BatchInfo valid = Batch(false);
  ASSERT_EQ(kv().DrawBatch(&valid), 1);
  ExpectStateKept(spoiled, 0, "declined with the backend ready");

  const KelvaneOpenGL_State state = QueryStateOrFail();
  EXPECT_EQ(state.fallbacks, 2);
  EXPECT_EQ(state.modernDraws, 1);
}

INSTANTIATE_TEST_SUITE_P(Records, BatchStateDecline, ::testing::ValuesIn(kDeclines),
                         [](const ::testing::TestParamInfo<Decline> &info) { return std::string(info.param.name); });

TEST_F(BatchState, RaisesNoGlError) {
  const KelvaneOpenGL_BatchInfo declined = [&] {
    KelvaneOpenGL_BatchInfo b = Batch(false);
    b.viewportWidth = 0;
    return b;
  }();
  const struct {
    const char *what;
    KelvaneOpenGL_BatchInfo batch;
    int32_t result;
  } calls[] = {
      {"the activating batch", Batch(false), 1},
      {"a textured batch", Batch(true), 1},
      {"a declined batch", declined, 0},
  };
  for (const auto &call : calls) {
    ASSERT_EQ(DrainGlErrors(), static_cast<GLenum>(GL_NO_ERROR)) << "an error was pending before " << call.what;
    EXPECT_EQ(kv().DrawBatch(&call.batch), call.result) << call.what;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << call.what << " raised a GL error";
  }
}

TEST_F(BatchState, LeavesAPendingErrorPending) {
  const KelvaneOpenGL_BatchInfo declined = [&] {
    KelvaneOpenGL_BatchInfo b = Batch(false);
    b.vertexCount = 4;
    return b;
  }();
  const struct {
    const char *what;
    KelvaneOpenGL_BatchInfo batch;
    int32_t result;
  } calls[] = {
      {"the activating batch", Batch(true), 1},
      {"a later batch", Batch(false), 1},
      {"a declined batch", declined, 0},
  };
  for (const auto &call : calls) {
    DrainGlErrors();
    glEnable(0xFFFF);  // not a capability: GL_INVALID_ENUM is now pending
    EXPECT_EQ(kv().DrawBatch(&call.batch), call.result) << call.what;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM)) << call.what << " took or replaced the host's error";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << call.what;
  }
}

}  // namespace
}  // namespace kvtest
