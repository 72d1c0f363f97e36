// The library's FormatLine as the DLL builds it, through the C runtime's
// _vsnprintf: a text cut to the buffer comes back terminated in its last
// byte, and a text that fits is terminated right after it (and in the last
// byte as well). The buffer is
// filled with another character first, so that a missing terminator shows.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "base/format_line.h"

namespace kvtest {
namespace {

TEST(FormatLineWindows, CutTextIsTerminatedInTheLastByte) {
  constexpr size_t kSize = 512;
  const size_t lengths[] = {0, 1, 510, 511, 512, 600};
  for (size_t length : lengths) {
    SCOPED_TRACE(length);
    const std::string text(length, 'a');
    char out[kSize + 16];
    std::memset(out, '#', sizeof out);
    kv::FormatLine(out, kSize, "%s", text.c_str());

    const size_t kept = length < kSize - 1 ? length : kSize - 1;
    const void *end = std::memchr(out, '\0', kSize);
    ASSERT_NE(end, nullptr) << "no terminator within the buffer";
    EXPECT_EQ(static_cast<const char *>(end) - out, static_cast<ptrdiff_t>(kept));
    EXPECT_EQ(std::string(out, kept), text.substr(0, kept));
    EXPECT_EQ(out[kSize - 1], '\0') << "the last byte";
    EXPECT_EQ(std::string(out + kSize, 16), std::string(16, '#')) << "written past the buffer";
  }
}

// The forms the lines use, formatted alike by every C runtime, also when cut.
TEST(FormatLineWindows, LineFormsAreFormattedAndCut) {
  const struct {
    size_t size;
    const char *expected;
  } cases[] = {{64, "frames=4294967295 delta=-5 mask=0x0F text=driver"},
               {20, "frames=4294967295 d"},
               {1, ""}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    char out[64];
    std::memset(out, '#', sizeof out);
    kv::FormatLine(out, c.size, "frames=%lu delta=%ld mask=0x%02lX text=%s", 4294967295ul, -5l, 15ul,
                   "driver");
    EXPECT_STREQ(out, c.expected);
  }
}

}  // namespace
}  // namespace kvtest
