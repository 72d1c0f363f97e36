// The capability bits kept with a copy of the extension string: answered from
// the copy while the string is byte for byte the one kept, wherever it lies,
// and walked anew otherwise; a string too long for the copy is walked every
// time. A planted mask that no walk can give shows which way an answer came.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "KelvaneOpenGL.h"
#include "native_fixture.h"
#include "observer/observer.h"

namespace {

constexpr kv::ExtensionBit kBits[] = {
    {"GL_ARB_timer_query", 18, kCapTimerQuery},
    {"GL_ARB_buffer_storage", 21, kCapBufferStorage},
};
constexpr size_t kBitCount = sizeof kBits / sizeof kBits[0];
constexpr uint32_t kPlanted = 0x80000000u;

// The rule's own answer, token by token.
uint32_t Walked(const char *text) {
  uint32_t mask = 0;
  for (const kv::ExtensionBit &bit : kBits)
    if (kv::HasExtensionToken(text, bit.token)) mask |= bit.bit;
  return mask;
}

// Words and separators, with one token, `length` characters long.
std::string Pattern(size_t length) {
  const std::string words = "GL_ARB_timer_query GL_EXT_some_name\tGL_X_y ";
  std::string text;
  while (text.size() < length) text += words;
  text.resize(length);
  return text;
}

class KeptExtensionBitsTest : public ::testing::Test {
 protected:
  void SetUp() override { kept_ = std::make_unique<kv::KeptExtensionBits>(); }

  uint32_t Bits(const char *text) {
    return kv::KeptExtensionTokenBits(*kept_, text, kBits, kBitCount);
  }
  // Keeps text afresh, then plants a mask that only an answer from the copy
  // gives.
  void KeepAndPlant(const char *text) {
    kept_->kept = false;
    EXPECT_EQ(Bits(text), Walked(text));
    ASSERT_TRUE(kept_->kept);
    kept_->mask = kPlanted;
  }

  std::unique_ptr<kv::KeptExtensionBits> kept_;
};

TEST_F(KeptExtensionBitsTest, OnlyTheSameBytesAnswerFromTheCopy) {
  const std::string base = "GL_ARB_timer_query " + Pattern(300) + " GL_ARB_buffer_storage";
  struct Case {
    const char *name;
    bool sameBytes;
    void (*change)(std::string &);
  };
  const Case cases[] = {
      {"same bytes", true, [](std::string &) {}},
      {"one byte longer", false, [](std::string &s) { s += "x"; }},
      {"one byte shorter", false, [](std::string &s) { s.pop_back(); }},
      {"first byte changed", false, [](std::string &s) { s[0] = 'g'; }},
      {"middle byte changed", false, [](std::string &s) { s[s.size() / 2] ^= 1; }},
      {"last byte changed", false, [](std::string &s) { s.back() = 'X'; }},
      {"a token removed", false, [](std::string &s) { s[3] = '-'; }},
      {"empty", false, [](std::string &s) { s.clear(); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string probe = base;
    c.change(probe);
    // The driver rebuilt the string in the same memory.
    std::vector<char> buffer(base.size() + 2, '\0');
    memcpy(buffer.data(), base.c_str(), base.size() + 1);
    KeepAndPlant(buffer.data());
    memcpy(buffer.data(), probe.c_str(), probe.size() + 1);
    EXPECT_EQ(Bits(buffer.data()), c.sameBytes ? kPlanted : Walked(probe.c_str()));
    // The same bytes at another address.
    KeepAndPlant(base.c_str());
    EXPECT_EQ(Bits(probe.c_str()), c.sameBytes ? kPlanted : Walked(probe.c_str()));
  }
}

// The comparison reads bytes up to an address that is a multiple of 16, then
// 16 bytes at a time up to a multiple of 128, then 128 at a time: every
// length and start address puts a difference in each of those stretches.
TEST_F(KeptExtensionBitsTest, EveryStartAddressLengthAndDifferingByte) {
  alignas(128) static char storage[2048 + 256];
  for (size_t length : {0u, 1u, 15u, 16u, 17u, 127u, 128u, 129u, 255u, 300u, 1000u, 2000u}) {
    const std::string text = Pattern(length);
    for (size_t offset = 0; offset < 160; offset += offset < 32 ? 1 : 16) {
      SCOPED_TRACE("length " + std::to_string(length) + " at offset " + std::to_string(offset));
      char *at = storage + offset;
      memcpy(at, text.c_str(), length + 1);
      KeepAndPlant(text.c_str());
      EXPECT_EQ(Bits(at), kPlanted);
      for (size_t position : {size_t{0}, length / 3, length / 2, length - 1, length}) {
        if (position > length) continue;
        for (const char replacement : {'\0', 'q'}) {
          memcpy(at, text.c_str(), length + 1);
          if (position == length && replacement == '\0') continue;  // that is the same text
          at[position] = replacement;
          if (position == length) at[position + 1] = '\0';  // one byte longer
          KeepAndPlant(text.c_str());
          EXPECT_EQ(Bits(at), Walked(at)) << "byte " << position << " made '" << replacement << "'";
        }
      }
    }
  }
}

TEST_F(KeptExtensionBitsTest, AStringTooLongForTheCopyIsWalkedEveryTime) {
  const std::string fits = Pattern(kv::kKeptExtensionBytes - 1 - 22) + " GL_ARB_buffer_storage";
  ASSERT_EQ(fits.size(), kv::kKeptExtensionBytes - 1);
  const std::string tooLong = fits + " ";
  const std::string tooLongWithToken = Pattern(kv::kKeptExtensionBytes) + " GL_ARB_buffer_storage";

  KeepAndPlant(fits.c_str());
  EXPECT_EQ(Bits(fits.c_str()), kPlanted);
  // The kept copy is a prefix of the longer string: still walked.
  EXPECT_EQ(Bits(tooLong.c_str()), kCapTimerQuery | kCapBufferStorage);
  EXPECT_FALSE(kept_->kept);
  for (int call = 0; call < 2; ++call) {
    EXPECT_EQ(Bits(tooLongWithToken.c_str()), kCapTimerQuery | kCapBufferStorage);
    EXPECT_FALSE(kept_->kept);
  }
  EXPECT_EQ(Bits("GL_ARB_timer_query"), kCapTimerQuery);
  EXPECT_TRUE(kept_->kept);
}

class KeptExtensionBitsOnFrames : public NativeTest {
 protected:
  static uint32_t MaskAfterFrame() {
    KelvaneOpenGL_FrameInfo frame = Frame(1);
    KelvaneOpenGL_OnFrame(&frame);
    KelvaneOpenGL_State state = {};
    state.size = sizeof state;
    EXPECT_EQ(KelvaneOpenGL_QueryState(&state), 1);
    return state.capabilityMask;
  }
};

// A context destroyed and another made with the same handle, whose string the
// driver writes where the old one was; then a driver that answers null.
TEST_F(KeptExtensionBitsOnFrames, NewContextWithTheSameHandleAndANullString) {
  constexpr uint32_t kEntryPoints = kCapBufferObjects | kCapShaderObjects;
  standin::SetString(GL_EXTENSIONS, "GL_ARB_timer_query GL_ARB_direct_state_access GL_X_y");
  InitializeCompanion();
  EXPECT_EQ(MaskAfterFrame(), kEntryPoints | kCapTimerQuery | kCapDirectStateAccess);
  const void *before = glGetString(GL_EXTENSIONS);

  KelvaneOpenGL_Shutdown();
  standin::SetCurrentContext(0);
  standin::SetString(GL_EXTENSIONS, "GL_ARB_buffer_storage GL_ARB_framebuffer_object");
  standin::SetCurrentContext(1);
  ASSERT_EQ(glGetString(GL_EXTENSIONS), before);
  InitializeCompanion();
  EXPECT_EQ(MaskAfterFrame(), kEntryPoints | kCapBufferStorage | kCapFramebufferObject);

  const struct {
    const char *extensions;
    uint32_t mask;
  } frames[] = {
      {nullptr, kEntryPoints},
      {"GL_ARB_buffer_storage GL_ARB_framebuffer_object",
       kEntryPoints | kCapBufferStorage | kCapFramebufferObject},
      {"GL_ARB_buffer_storage GL_ARB_framebuffer_object",
       kEntryPoints | kCapBufferStorage | kCapFramebufferObject},
      {"", kEntryPoints},
  };
  for (const auto &f : frames) {
    SCOPED_TRACE(f.extensions != nullptr ? f.extensions : "null");
    standin::SetString(GL_EXTENSIONS, f.extensions);
    standin::ClearCalls();
    EXPECT_EQ(MaskAfterFrame(), f.mask);
    EXPECT_EQ(CountCalls("glGetString(0x1F03)"), 1u);  // one query per frame, kept or not
  }
}

}  // namespace
