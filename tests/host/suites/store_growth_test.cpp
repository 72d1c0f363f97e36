// The vertex store on the real driver, seen through what is drawn: batches of
// one-pixel cells in distinct colours, so that a store too short for a batch
// (an upload refused or cut) leaves cells missing or stale and the picture no
// longer matches the legacy renderer's. The sizes walk the store's growth
// from its first 65536 bytes up to the configured limit, and a batch just over
// the limit is declined and counted as a fallback.
#include <ostream>
#include <string>
#include <vector>

#include "batch_support.h"

namespace kvtest {
namespace {

struct GridBatch {
  std::vector<BatchVertex> vertices;
  KelvaneOpenGL_BatchInfo info;
};

// A cell grid `columns` wide and as many rows high as it needs, with the
// viewport just around it.
GridBatch MakeGridBatch(uint32_t vertexCount, uint32_t columns) {
  GridBatch grid;
  grid.vertices = MakeCellGrid(vertexCount, columns);
  const uint32_t cells = (vertexCount / 3 + 1) / 2;
  grid.info = MakeBatchInfo(grid.vertices, columns, (cells + columns - 1) / columns);
  return grid;
}

// Draws the grid with the library (which must accept it, without a GL error)
// and the legacy renderer, compares them, and checks the first and the
// last whole cell against their colours.
void ExpectGridDrawn(const KelvaneExports &kv, const GridBatch &grid, const std::string &label) {
  ASSERT_EQ(DrainGlErrors(), static_cast<GLenum>(GL_NO_ERROR));
  const Image image = ExpectDrawnLikeReference(kv, grid.info, {0, 0, 0, 1}, label);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << label << ": an upload or draw raised a GL error";
  const uint32_t columns = grid.info.viewportWidth;
  const uint32_t lastWholeCell = grid.info.vertexCount / 6 - 1;
  for (uint32_t cell : {0u, lastWholeCell}) {
    const uint8_t *p = image.At(static_cast<int>(cell % columns), static_cast<int>(cell / columns));
    const Rgba want = CellColour(cell);
    EXPECT_TRUE(p[0] == want.r && p[1] == want.g && p[2] == want.b)
        << label << ": cell " << cell << " reads (" << int(p[0]) << "," << int(p[1]) << "," << int(p[2]) << ")";
  }
}

class StoreGrowth : public KelvaneGlTest {};

TEST_F(StoreGrowth, GrowsFromTheFirstStoreToTheDefaultLimitAndIsReused) {
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  const struct {
    uint32_t vertices;
    uint32_t columns;
    const char *label;
  } steps[] = {
      {6, 8, "first-store"},           // 120 bytes: the first store of 65536
      {3300, 50, "one-doubling"},      // 66000 bytes: more than 3276 vertices need 131072
      {32766, 127, "largest-default"}, // the largest multiple of 3 within 32768
      {30, 8, "reused"},               // small again: the big store is reused from its start
  };
  int32_t vertices = 0;
  for (const auto &step : steps) {
    ASSERT_NO_FATAL_FAILURE(ExpectGridDrawn(kv(), MakeGridBatch(step.vertices, step.columns), step.label));
    vertices += static_cast<int32_t>(step.vertices);
  }
  const KelvaneOpenGL_State state = QueryStateOrFail();
  EXPECT_EQ(state.modernDraws, 4);
  EXPECT_EQ(state.vertices, vertices);
  EXPECT_EQ(state.fallbacks, 0);
}

struct LimitCase {
  const char *name;
  const char *setting;  // ModernBackendMaxVertices in the settings file
  uint32_t largest;     // the largest multiple of 3 not above it
  uint32_t columns;
};

void PrintTo(const LimitCase &c, std::ostream *os) { *os << c.name; }

const LimitCase kLimits[] = {
    {"Limit4096", "4096", 4095, 62},
    {"LimitEqualToTheBatch", "4098", 4098, 62},  // a batch of exactly the setting is accepted
    {"Limit131072", "131072", 131070, 255},
};

class StoreGrowthLimit : public KelvaneGlTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(StoreGrowthLimit, DrawsTheLargestBatchAndDeclinesOneTriangleMore) {
  const LimitCase &c = GetParam();
  ASSERT_TRUE(WriteSettingsFile({{"ModernBackendMaxVertices", c.setting}}));
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());

  ASSERT_NO_FATAL_FAILURE(ExpectGridDrawn(kv(), MakeGridBatch(6, 8), "first-store"));
  ASSERT_NO_FATAL_FAILURE(ExpectGridDrawn(kv(), MakeGridBatch(c.largest, c.columns), "largest"));
  const GridBatch over = MakeGridBatch(c.largest + 3, c.columns);
  EXPECT_EQ(kv().DrawBatch(&over.info), 0) << c.largest + 3 << " vertices are over the limit";

  const KelvaneOpenGL_State state = QueryStateOrFail();
  EXPECT_EQ(state.modernDraws, 2);
  EXPECT_EQ(state.vertices, static_cast<int32_t>(6 + c.largest));
  EXPECT_EQ(state.fallbacks, 1);
}

INSTANTIATE_TEST_SUITE_P(Settings, StoreGrowthLimit, ::testing::ValuesIn(kLimits),
                         [](const ::testing::TestParamInfo<LimitCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvtest
