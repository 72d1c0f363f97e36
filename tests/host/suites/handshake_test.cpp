// The version handshake: which (interface, host) version pairs are answered,
// and that the answer is the same fixed value whatever the library's state.
#include "host_test.h"

namespace kvtest {
namespace {

class Handshake : public KelvaneTest {};

struct HandshakeCase {
  uint32_t interfaceVersion;
  uint32_t hostVersion;
  uint32_t expected;
};

const HandshakeCase kHandshakeCases[] = {
    {kAbiVersion, kMinHostVersion, kHandshakeAnswer},  // the lowest host version passes
    {kAbiVersion, 0x60001u, kHandshakeAnswer},
    {kAbiVersion, 0xFFFFFFFFu, kHandshakeAnswer},  // compared unsigned
    {kAbiVersion, 0x5FFFFu, 0},
    {kAbiVersion, 0, 0},
    {kAbiVersion + 1, kMinHostVersion, 0},
    {kAbiVersion - 1, kMinHostVersion, 0},
    {0x10000u, 0xFFFFFFFFu, 0},
    {0x30000u, kMinHostVersion, 0},
    {0, 0, 0},
};

TEST_F(Handshake, AnswersOnlyTheCurrentInterfaceAndRecentHosts) {
  ASSERT_NE(kHandshakeAnswer, 0u);
  for (const HandshakeCase &c : kHandshakeCases) {
    EXPECT_EQ(kv().Handshake(c.interfaceVersion, c.hostVersion), c.expected)
        << std::hex << "interface 0x" << c.interfaceVersion << ", host 0x" << c.hostVersion;
  }
}

TEST_F(Handshake, AnswerDoesNotDependOnTheLifecycleAndLogsNothing) {
  EXPECT_EQ(kv().Handshake(kAbiVersion, kMinHostVersion), kHandshakeAnswer);
  InitializeOrFail();
  ClearCapturedLines();
  EXPECT_EQ(kv().Handshake(kAbiVersion, kMinHostVersion), kHandshakeAnswer);
  EXPECT_EQ(kv().Handshake(0x10000u, kMinHostVersion), 0u);
  EXPECT_TRUE(CapturedLines().empty());
  // A handshake changes no state: the fresh snapshot is still all zero.
  const KelvaneOpenGL_State state = QueryStateOrFail();
  EXPECT_EQ(state.frames, 0);
  EXPECT_EQ(state.fallbacks, 0);
  kv().Shutdown();
  EXPECT_EQ(kv().Handshake(kAbiVersion, kMinHostVersion), kHandshakeAnswer);
}

}  // namespace
}  // namespace kvtest
