// Threads drawing batches in their own contexts at once, with the library
// built for ThreadSanitizer: two threads take turns among three contexts
// each, whose sets were built before, while a third thread meets new
// contexts, which take over records left by contexts unseen for long (their
// sets built, then the clock moved on) and build there. Every batch of the
// first two threads must be drawn with its own context's program: a record
// shared, swapped or torn shows as another program (and an unsynchronised
// access as a ThreadSanitizer report). The stand-in runs quiet, so that its
// fakes write nothing shared and add no ordering between the threads.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>

#include <atomic>
#include <map>
#include <thread>

#include "KelvaneOpenGL.h"
#include "gl/context_records.h"
#include "library_records.h"
#include "line_slots.h"
#include "standin_control.h"

namespace {

constexpr int kBatchesPerThread = 200000;
constexpr uintptr_t kContextsPerThread = 3;
constexpr uintptr_t kOldContexts = kv::kContextRecords - 2 * kContextsPerThread;
constexpr int kNewContexts = 2 * static_cast<int>(kv::kContextRecords);

uintptr_t DrawingContext(int thread, uintptr_t index) { return 0x100 * (thread + 1) + index; }

KelvaneOpenGL_BatchInfo Triangle() {
  static const BatchVertex vertices[3] = {};
  KelvaneOpenGL_BatchInfo batch = {};
  batch.size = sizeof batch;
  batch.version = kAbiVersion;
  batch.viewportWidth = 800;
  batch.viewportHeight = 600;
  batch.vertexCount = 3;
  batch.vertexData = vertices;
  return batch;
}

// One batch with `context` current on this thread; the program it drew with,
// 0 when declined.
GLuint DrawIn(uintptr_t context) {
  standin::SetThreadContext(context);
  const KelvaneOpenGL_BatchInfo batch = Triangle();
  return KelvaneOpenGL_DrawBatch(&batch) == 1 ? standin::LastProgramUsedHere() : 0;
}

struct Tally {
  int drawn = 0;
  int wrong = 0;
};

TEST(DrawingContexts, EachThreadDrawsWithItsOwnContextsSetWhileRecordsChangeHands) {
  standin::Reset();
  kvtest::ResetLibraryRecords();
  kvtest::LineSlots::Clear();
  ASSERT_EQ(kvtest::LineSlots::InitializeLibrary(), 1);
  standin::SetQuiet(true);

  // Sets of contexts seen long ago fill the rest of the table.
  standin::SetTick(1000);
  for (uintptr_t c = 0; c < kOldContexts; ++c) ASSERT_NE(DrawIn(0x10000 + c), 0u);
  standin::SetTick(1000 + 2 * kv::kStaleMilliseconds);
  // The drawing threads' sets, built here; the program of each context.
  std::map<uintptr_t, GLuint> programs;
  for (int thread = 0; thread < 2; ++thread)
    for (uintptr_t index = 0; index < kContextsPerThread; ++index) {
      const uintptr_t context = DrawingContext(thread, index);
      programs[context] = DrawIn(context);
      ASSERT_NE(programs[context], 0u);
    }
  standin::ClearThreadContext();

  std::atomic<bool> go{false};
  Tally tallies[2];
  int newDrawn = 0;
  auto draw = [&](int thread) {
    while (!go.load()) std::this_thread::yield();
    for (int i = 0; i < kBatchesPerThread; ++i) {
      const uintptr_t context = DrawingContext(thread, static_cast<uintptr_t>(i) % kContextsPerThread);
      const GLuint program = DrawIn(context);
      tallies[thread].drawn += program != 0;
      tallies[thread].wrong += program != 0 && program != programs.at(context);
    }
    standin::ClearThreadContext();
  };
  auto meetNew = [&] {
    while (!go.load()) std::this_thread::yield();
    for (int i = 0; i < kNewContexts; ++i)
      for (int batch = 0; batch < 100; ++batch) newDrawn += DrawIn(0x20000 + i) != 0;
    standin::ClearThreadContext();
  };
  std::thread first(draw, 0);
  std::thread second(draw, 1);
  std::thread third(meetNew);
  go.store(true);
  first.join();
  second.join();
  third.join();
  standin::SetQuiet(false);

  printf("%d and %d of %d batches drawn, %d and %d with another program; %d of %d batches in "
         "new contexts drawn\n",
         tallies[0].drawn, tallies[1].drawn, kBatchesPerThread, tallies[0].wrong,
         tallies[1].wrong, newDrawn, kNewContexts * 100);
  EXPECT_EQ(tallies[0].wrong, 0);
  EXPECT_EQ(tallies[1].wrong, 0);
  // Nothing else ever holds a drawing thread's record: every batch drawn.
  EXPECT_EQ(tallies[0].drawn, kBatchesPerThread);
  EXPECT_EQ(tallies[1].drawn, kBatchesPerThread);
  // The old records went to new contexts, one each; the rest were declined.
  EXPECT_GE(newDrawn, 100 * static_cast<int>(kOldContexts) / 2);
  EXPECT_LE(newDrawn, 100 * static_cast<int>(kOldContexts));
  for (const kv::ContextRecord &record : kv::g_contextRecords.records)
    EXPECT_NE(record.word.load(), kv::ContextRecord::kBusy) << "a claim left held";
  KelvaneOpenGL_Shutdown();
}

}  // namespace
