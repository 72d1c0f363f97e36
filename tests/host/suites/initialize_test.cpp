// KelvaneOpenGL_Initialize at the boundary: which records it refuses (with no
// trace), which it accepts, the greeting lines, and that a refusal leaves an
// earlier initialization and its sink in place.
#include <cstring>
#include <string>
#include <vector>

#include "host_test.h"
#include "lifecycle_lines.h"

namespace kvtest {
namespace {

// Builds init records, good and bad, hands them to Initialize and judges the outcome three ways:
// by the return value, by the lines a sink received, and by whether QueryState still answers. The
// sink of the fixture and OtherSink stand for two hosts, so a line landing in one or the other
// shows which record the library is working from. Tests of a sink change end with Shutdown,
// because its line goes to whichever sink is in force.
class Initialize : public KelvaneTest {};

// A second sink, to tell which sink the library writes to.
std::vector<std::string> g_otherSinkLines;
void KELVANE_CALL OtherSink(const char *line) { g_otherSinkLines.emplace_back(line); }

// QueryState answers 1 only between a successful Initialize and Shutdown, so its answer serves as
// the test. The size must be filled in first, since a record that declares too few bytes is
// refused for that reason alone.
bool Initialized(const KelvaneExports &kv) {
  KelvaneOpenGL_State state{};
  state.size = sizeof(state);
  return kv.QueryState(&state) == 1;
}

struct RefusedCase {
  const char *label;
  uint32_t size;
  uint32_t version;
  bool nullSink;
};

// The versions one below and one above kAbiVersion cover a near miss on either side, and 19 is one
// byte less than the 32-bit record.
const RefusedCase kRefusedCases[] = {
    {"size 0", 0, kAbiVersion, false},
    {"size 19", 19, kAbiVersion, false},
    {"version 0", 20, 0, false},
    {"version 0x10000", 20, 0x10000u, false},
    {"version kAbiVersion - 1", 20, kAbiVersion - 1, false},
    {"version kAbiVersion + 1", 20, kAbiVersion + 1, false},
    {"null logFn", 20, kAbiVersion, true},
};

TEST_F(Initialize, RefusesNullShortForeignAndSinklessRecordsSilently) {
  EXPECT_EQ(kv().Initialize(nullptr), 0);
  for (const RefusedCase &c : kRefusedCases) {
    KelvaneOpenGL_InitInfo info = MakeInitInfo();
    info.size = c.size;
    info.version = c.version;
    if (c.nullSink) info.logFn = nullptr;
    EXPECT_EQ(kv().Initialize(&info), 0) << c.label;
    EXPECT_FALSE(Initialized(kv())) << c.label;
  }
  // Most rows carry a working sink, so a refusal that logged its reason would show up here.
  EXPECT_TRUE(CapturedLines().empty());
}

TEST_F(Initialize, SendsBothGreetingLinesInOrder) {
  InitializeOrFail();
  EXPECT_EQ(CapturedLines(), (std::vector<std::string>{kInitializedLine, kFallbackNoticeLine}));
  EXPECT_TRUE(Initialized(kv()));
}

TEST_F(Initialize, ReadsNoMoreThanTheMinimumRecordWhateverItsSize) {
  // Only the record's own bytes are readable (20 in a 32-bit process, 24 in
  // a 64-bit one): a read beyond them faults.
  const uint32_t minimum = sizeof(KelvaneOpenGL_InitInfo);
  GuardedBytes memory(minimum);
  for (uint32_t size : {minimum, minimum + 1, 64u, 0xFFFFFFFFu}) {
    *memory.as<KelvaneOpenGL_InitInfo>() = MakeInitInfo();
    // The largest value would wrap around if the library added anything to it, and the smallest is
    // exactly the readable length.
    memory.as<KelvaneOpenGL_InitInfo>()->size = size;
    // Every accepted Initialize greets again, so without this the count would grow with each size.
    ClearCapturedLines();
    EXPECT_EQ(kv().Initialize(memory.as<KelvaneOpenGL_InitInfo>()), 1) << "size " << size;
    EXPECT_EQ(CountLinesEqual(kInitializedLine), 1u) << "size " << size;
  }
}

TEST_F(Initialize, AcceptsA64ByteRecordWithHostDataAndJunkBeyondTheMinimum) {
  unsigned char record[64];
  std::memset(record, 0xEE, sizeof(record));
  KelvaneOpenGL_InitInfo info = MakeInitInfo();
  info.size = sizeof(record);
  info.hostData0 = 0xFFFFFFFFu;
  info.hostData1 = 0x12345678u;
  // Only the front of the buffer is overwritten: with a 24-byte record the last 40 of the 64 bytes
  // stay 0xEE.
  std::memcpy(record, &info, sizeof(info));
  EXPECT_EQ(kv().Initialize(reinterpret_cast<const KelvaneOpenGL_InitInfo *>(record)), 1);
  EXPECT_EQ(CapturedLines(), (std::vector<std::string>{kInitializedLine, kFallbackNoticeLine}));
}

TEST_F(Initialize, SecondInitializeGreetsAgain) {
  InitializeOrFail();
  InitializeOrFail();
  EXPECT_EQ(CapturedLines(), (std::vector<std::string>{kInitializedLine, kFallbackNoticeLine,
                                                       kInitializedLine, kFallbackNoticeLine}));
}

TEST_F(Initialize, RefusedCallKeepsTheEarlierInitializationAndSink) {
  InitializeOrFail();
  // The vector is global and outlives a test, so lines from an earlier one must go first.
  g_otherSinkLines.clear();
  for (const RefusedCase &c : kRefusedCases) {
    // The refused records name the other sink, so a call that stored the sink before checking the
    // rest would send the shutdown line there.
    KelvaneOpenGL_InitInfo info = MakeInitInfo(OtherSink);
    info.size = c.size;
    info.version = c.version;
    if (c.nullSink) info.logFn = nullptr;
    EXPECT_EQ(kv().Initialize(&info), 0) << c.label;
    EXPECT_TRUE(Initialized(kv())) << c.label;
  }
  EXPECT_EQ(kv().Initialize(nullptr), 0);
  EXPECT_TRUE(Initialized(kv()));

  ClearCapturedLines();
  kv().Shutdown();
  EXPECT_EQ(CapturedLines(), (std::vector<std::string>{kShutdownLine}));
  EXPECT_TRUE(g_otherSinkLines.empty());
}

TEST_F(Initialize, SuccessfulReinitializeMovesToTheNewSink) {
  InitializeOrFail();
  g_otherSinkLines.clear();
  const KelvaneOpenGL_InitInfo info = MakeInitInfo(OtherSink);
  ASSERT_EQ(kv().Initialize(&info), 1);
  // Drops the first greeting, which rightly went to the old sink; whatever arrives after this
  // would be a leak.
  ClearCapturedLines();
  kv().Shutdown();
  EXPECT_TRUE(CapturedLines().empty());
  EXPECT_EQ(g_otherSinkLines,
            (std::vector<std::string>{kInitializedLine, kFallbackNoticeLine, kShutdownLine}));
}

}  // namespace
}  // namespace kvtest
