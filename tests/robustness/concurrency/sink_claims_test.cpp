// Sink claims under ThreadSanitizer: threads whose sink calls an export back
// (refused, since the call is the sink's) while short-lived threads end with
// their sink call still open, so that the fiber-local callback ends claims
// on the ending threads while live claims are made, read and ended beside
// them. Every nested call must be refused, every line sent, and the slots'
// words touched only atomically, which ThreadSanitizer would report
// otherwise.
#include <gtest/gtest.h>

#include <setjmp.h>
#include <string.h>

#include <atomic>
#include <thread>
#include <vector>

#include "KelvaneOpenGL.h"
#include "base/runtime.h"
#include "library_records.h"
#include "standin_control.h"

namespace {

thread_local jmp_buf *t_leave;
std::atomic<int> g_nestedServed;
std::atomic<int> g_nestedLines;

// "leave": a register-only jump out of the sink, and then the thread ends;
// "nested": Shutdown from the sink, which must be refused.
void KELVANE_CALL Sink(const char *line) {
  if (strcmp(line, "leave") == 0) longjmp(*t_leave, 1);
  if (strcmp(line, "nested") != 0) return;
  KelvaneOpenGL_Shutdown();
  if (kv::g_runtime.initialized.load() == 0) ++g_nestedServed;
  ++g_nestedLines;
}

TEST(SinkClaims, ClaimsEndedWithTheirThreadsBesideLiveOnes) {
  standin::Reset();
  standin::SetQuiet(true);
  kvtest::ResetLibraryRecords();
  KelvaneOpenGL_InitInfo info = {};
  info.size = sizeof info;
  info.version = kAbiVersion;
  info.logFn = Sink;
  ASSERT_EQ(KelvaneOpenGL_Initialize(&info), 1);
  g_nestedServed = 0;
  g_nestedLines = 0;

  constexpr int kSenders = 3;
  constexpr int kLines = 300;
  constexpr int kEnders = 200;  // far more than the 32 slots
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kSenders; ++i)
    threads.emplace_back([&go] {
      while (!go) std::this_thread::yield();
      for (int line = 0; line < kLines; ++line) kv::EmitLog("nested");
    });
  threads.emplace_back([&go] {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < kEnders; ++i)
      std::thread([] {
        jmp_buf target;
        t_leave = &target;
        if (setjmp(target) == 0) kv::EmitLog("leave");
      }).join();
  });
  go = true;
  for (std::thread &t : threads) t.join();

  EXPECT_EQ(g_nestedServed.load(), 0) << "a Shutdown from a live sink was served";
  EXPECT_EQ(g_nestedLines.load(), kSenders * kLines) << "lines were lost: claims were left behind";
  EXPECT_EQ(kv::g_runtime.initialized.load(), 1);
  KelvaneOpenGL_Shutdown();
  EXPECT_EQ(kv::g_runtime.initialized.load(), 0);
}

}  // namespace
