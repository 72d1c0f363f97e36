// A game built against a later header of the same interface version, whose
// records have a field appended that this DLL does not know: a whole session
// (handshake, Initialize, frames, a drawn batch, QueryState, Shutdown) runs
// as with today's records. The appended bytes of the records the DLL reads
// lie on a no-access page, so reading them stops the test host; the
// appended field of the state record must come back untouched, and `size`
// tells the host that the DLL filled only today's 340 bytes. What the DLL
// still refuses is only what the compatibility promise lets it refuse:
// another interface version, or a record shorter than today's.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "batch_support.h"
#include "lifecycle_lines.h"

namespace kvtest {
namespace {

// A record as a later header declares it: today's fields, then one more.
template <typename Today>
struct Later {
  Today today;
  uint32_t appended;
};

// Today's fields of `record`, declared with the later record's size, at the
// end of readable memory: the appended field and whatever padding follows
// it are unreadable.
template <typename Today>
Today *PlaceBeforeGuardPage(const GuardedBytes &memory, Today record) {
  record.size = sizeof(Later<Today>);
  std::memcpy(memory.data(), &record, sizeof(Today));
  return memory.as<Today>();
}

constexpr uint32_t kHostVersion = 0x60002u;
// The interface version a game of the next major release would pass.
constexpr uint32_t kNextInterface = kAbiVersion + 0x10000u;

class LaterHeader : public KelvaneGlTest {};

TEST_F(LaterHeader, RunsAWholeSessionWithAppendedFieldsUnread) {
  ASSERT_EQ(kv().Handshake(kAbiVersion, kHostVersion), kHandshakeAnswer);

  GuardedBytes initMemory(sizeof(KelvaneOpenGL_InitInfo));
  ASSERT_EQ(kv().Initialize(PlaceBeforeGuardPage(initMemory, MakeInitInfo())), 1);

  GuardedBytes frameMemory(sizeof(KelvaneOpenGL_FrameInfo));
  kv().OnFrame(PlaceBeforeGuardPage(frameMemory, MakeFrameInfo(5)));
  EXPECT_EQ(CountLinesStartingWith(kContextLinePrefix), 1u);

  std::vector<BatchVertex> vertices;
  AppendQuad(&vertices, 16, 16, 80, 48, {0, 200, 255, 255});
  GuardedBytes batchMemory(sizeof(KelvaneOpenGL_BatchInfo));
  const KelvaneOpenGL_BatchInfo *batch =
      PlaceBeforeGuardPage(batchMemory, MakeBatchInfo(vertices, kWidth, kHeight));
  const Image drawn = ExpectDrawnLikeReference(kv(), *batch, {0.2f, 0.1f, 0.3f, 1.0f}, "appended");
  ASSERT_FALSE(drawn.rgba.empty());
  EXPECT_EQ(drawn.At(40, 30)[0], 0);
  EXPECT_EQ(drawn.At(40, 30)[1], 200);
  EXPECT_EQ(drawn.At(40, 30)[2], 255);

  Later<KelvaneOpenGL_State> state{};
  state.today.size = sizeof(state);
  state.appended = 0xA5A5A5A5u;
  ASSERT_EQ(kv().QueryState(&state.today), 1);
  EXPECT_EQ(state.today.size, kStateSize) << "size must say how many bytes were filled";
  EXPECT_EQ(state.appended, 0xA5A5A5A5u) << "a field this DLL does not know was written";
  EXPECT_EQ(state.today.version, kAbiVersion);
  EXPECT_EQ(state.today.frames, 1);
  EXPECT_EQ(state.today.route, 5u);
  EXPECT_EQ(state.today.modernDraws, 1);
  EXPECT_EQ(state.today.fallbacks, 0);

  ClearCapturedLines();
  kv().Shutdown();
  EXPECT_EQ(CapturedLines(), (std::vector<std::string>{kShutdownLine}));
}

// Each record, and the handshake, as today's header, a later one of the same
// interface and the next major interface fill them in: only the last is
// refused, and a record shorter than today's.
struct RecordCase {
  const char *label;
  uint32_t version;
  uint32_t sizeBeyondToday;  // bytes added to today's size; kShort: 1 byte less
  bool accepted;
};

constexpr uint32_t kShort = 0xFFFFFFFFu;

const RecordCase kRecordCases[] = {
    {"today's record", kAbiVersion, 0, true},
    {"one field appended", kAbiVersion, 4, true},
    {"many fields appended", kAbiVersion, 4096, true},
    {"one byte short of today's", kAbiVersion, kShort, false},
    {"the next major interface", kNextInterface, 0, false},
    {"the next major interface, grown", kNextInterface, 4, false},
};

template <typename Record>
Record Sized(Record record, const RecordCase &c) {
  record.version = c.version;
  record.size = c.sizeBeyondToday == kShort ? sizeof(Record) - 1
                                            : static_cast<uint32_t>(sizeof(Record) + c.sizeBeyondToday);
  return record;
}

TEST_F(LaterHeader, RefusesOnlyAnotherInterfaceOrAShortRecord) {
  EXPECT_EQ(kv().Handshake(kAbiVersion, kHostVersion), kHandshakeAnswer);
  EXPECT_EQ(kv().Handshake(kNextInterface, kHostVersion), 0u);

  std::vector<BatchVertex> vertices;
  AppendQuad(&vertices, 0, 0, 8, 8, {255, 0, 0, 255});
  for (const RecordCase &c : kRecordCases) {
    SCOPED_TRACE(c.label);
    kv().Shutdown();
    // Room for the largest record of the table: nothing past today's fields
    // is read, but the bytes a larger `size` declares exist.
    std::vector<unsigned char> room(sizeof(KelvaneOpenGL_State) + 4096, 0);

    const KelvaneOpenGL_InitInfo init = Sized(MakeInitInfo(), c);
    std::memcpy(room.data(), &init, sizeof(init));
    EXPECT_EQ(kv().Initialize(reinterpret_cast<const KelvaneOpenGL_InitInfo *>(room.data())),
              c.accepted ? 1 : 0);
    InitializeOrFail();

    const KelvaneOpenGL_FrameInfo frame = Sized(MakeFrameInfo(), c);
    std::memcpy(room.data(), &frame, sizeof(frame));
    kv().OnFrame(reinterpret_cast<const KelvaneOpenGL_FrameInfo *>(room.data()));
    EXPECT_EQ(QueryStateOrFail().frames, c.accepted ? 1 : 0);

    const KelvaneOpenGL_BatchInfo batch = Sized(MakeBatchInfo(vertices, kWidth, kHeight), c);
    std::memcpy(room.data(), &batch, sizeof(batch));
    EXPECT_EQ(kv().DrawBatch(reinterpret_cast<const KelvaneOpenGL_BatchInfo *>(room.data())),
              c.accepted ? 1 : 0);

    // The state record is the DLL's to fill: of the host's words it reads
    // only `size`.
    std::fill(room.begin(), room.end(), 0);
    const uint32_t stateSize = c.sizeBeyondToday == kShort ? kStateSize - 1 : kStateSize + c.sizeBeyondToday;
    std::memcpy(room.data(), &stateSize, sizeof(stateSize));
    EXPECT_EQ(kv().QueryState(reinterpret_cast<KelvaneOpenGL_State *>(room.data())),
              c.sizeBeyondToday == kShort ? 0 : 1);
  }
}

}  // namespace
}  // namespace kvtest
