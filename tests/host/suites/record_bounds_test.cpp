// The two records whose last field is a pointer, each declared exactly as long
// as its `size` says and followed at once by a no-access page: every size
// short of where the pointer ends (InitInfo 20 and BatchInfo 36 bytes in a
// 32-bit process, 24 and 40 in a 64-bit one) is refused without a byte read
// past it, and the exact end is accepted. A read past `size` stops the test
// host with an access violation.
#include <cstring>
#include <vector>

#include "host_test.h"
#include "lifecycle_lines.h"

namespace kvtest {
namespace {

constexpr bool k64Bit = sizeof(void *) == 8;
constexpr uint32_t kInitInfoEnd = k64Bit ? 24 : 20;
constexpr uint32_t kBatchInfoEnd = k64Bit ? 40 : 36;
static_assert(kInitInfoEnd == sizeof(KelvaneOpenGL_InitInfo), "InitInfo has no tail padding");
static_assert(kBatchInfoEnd == sizeof(KelvaneOpenGL_BatchInfo), "BatchInfo has no tail padding");

class RecordBounds : public KelvaneGlTest {};

// The first `size` bytes of `record` at the end of readable memory.
template <typename Record>
void PlaceAtGuardPage(const GuardedBytes &memory, Record record, uint32_t size) {
  record.size = size;
  std::memcpy(memory.data(), &record, size);
}

TEST_F(RecordBounds, InitInfoIsReadOnlyWhenLogFnIsDeclaredWhole) {
  for (uint32_t size = 4; size <= kInitInfoEnd; ++size) {
    GuardedBytes memory(size);
    PlaceAtGuardPage(memory, MakeInitInfo(), size);
    EXPECT_EQ(kv().Initialize(memory.as<KelvaneOpenGL_InitInfo>()), size == kInitInfoEnd ? 1 : 0)
        << "size " << size;
  }
  // Only the last record initialized: the refused ones sent no greeting.
  EXPECT_EQ(CountLinesEqual(kInitializedLine), 1u);
}

TEST_F(RecordBounds, BatchInfoIsReadOnlyWhenVertexDataIsDeclaredWhole) {
  InitializeOrFail();
  RunFrames(1);
  const std::vector<BatchVertex> vertices = MakeRectTriangles(6, 8, 8, 32, 32, {255, 0, 0, 255});
  const KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, kWidth, kHeight);
  int32_t refused = 0;
  for (uint32_t size = 4; size <= kBatchInfoEnd; ++size) {
    GuardedBytes memory(size);
    PlaceAtGuardPage(memory, batch, size);
    const int32_t expected = size == kBatchInfoEnd ? 1 : 0;
    EXPECT_EQ(kv().DrawBatch(memory.as<KelvaneOpenGL_BatchInfo>()), expected) << "size " << size;
    refused += 1 - expected;
  }
  const KelvaneOpenGL_State state = QueryStateOrFail();
  EXPECT_EQ(state.fallbacks, refused);
  EXPECT_EQ(state.modernDraws, 1);
  EXPECT_EQ(state.vertices, 6);
}

}  // namespace
}  // namespace kvtest
