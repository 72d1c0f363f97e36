// Threads asking for the capability bits of two different extension strings
// through one kept record, built with ThreadSanitizer: a caller that finds
// the record being rewritten walks its own string, so every answer is the
// one of the string asked about, and the record's bytes are never read while
// another thread writes them (ThreadSanitizer would report that).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KelvaneOpenGL.h"
#include "observer/observer.h"

namespace {

constexpr kv::ExtensionBit kBits[] = {
    {"GL_ARB_timer_query", 18, kCapTimerQuery},
    {"GL_ARB_buffer_storage", 21, kCapBufferStorage},
};

std::string Filler(size_t words) {
  std::string text;
  for (size_t i = 0; i < words; ++i) text += "GL_VENDOR_extension_" + std::to_string(i) + " ";
  return text;
}

TEST(KeptExtensionBitsAcrossThreads, EveryAnswerBelongsToTheStringAskedAbout) {
  constexpr int kThreads = 4;
  constexpr int kCalls = 2000;
  // Two strings of the same length that differ only near the end, so that a
  // half-written copy of one would look like the other for most of its bytes.
  const std::string timer = Filler(200) + "GL_ARB_timer_query";
  const std::string storage = Filler(200) + "GL_ARB_buffer_stor";
  ASSERT_EQ(timer.size(), storage.size());
  auto kept = std::make_unique<kv::KeptExtensionBits>();
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int call = 0; call < kCalls; ++call) {
        const bool askTimer = (call + t) % 3 != 0;
        const std::string &text = askTimer ? timer : storage;
        const uint32_t mask = kv::KeptExtensionTokenBits(*kept, text.c_str(), kBits, 2);
        if (mask != (askTimer ? kCapTimerQuery : 0u)) wrong.fetch_add(1);
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(kept->users.load(), 0u);  // every reader and writer left
}

}  // namespace
