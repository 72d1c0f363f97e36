// The table of per-context records against the stand-in: contexts taking
// turns keep one set each; more contexts in turn than the table keeps are
// declined rather than rebuilt; contexts that are destroyed and replaced
// hand their records on once they stayed away long enough (visits and
// time); a return finds modernActive already 1.
#include <stdint.h>

#include <string>
#include <vector>

#include "gl/context_records.h"
#include "native_fixture.h"

namespace {

using kv::kContextRecords;
using kv::kStaleMilliseconds;

class ContextRecordsTest : public NativeTest {
 protected:
  void SetUp() override {
    NativeTest::SetUp();
    InitializeCompanion();
  }

  // One batch with `context` current at `tick`; 1 drawn, 0 declined.
  static int BatchIn(uintptr_t context, DWORD tick) {
    standin::SetTick(tick);
    standin::SetCurrentContext(context);
    KelvaneOpenGL_BatchInfo batch = Triangle();
    return KelvaneOpenGL_DrawBatch(&batch);
  }

  static size_t Builds() { return CountCalls("glCreateProgram()"); }
  // Deletes of the companion's objects (a build deletes its shaders).
  static size_t ObjectDeletes() {
    return CallsStartingWith("glDeleteProgram").size() + CallsStartingWith("glDeleteBuffers").size() +
           CallsStartingWith("glDeleteVertexArrays").size();
  }
};

// Contexts in turn: each of the first kContextRecords keeps its set, built
// once; with more contexts in a round that takes under a second, the others
// are declined every time; a table that is just full keeps every set
// however slow the round.
TEST_F(ContextRecordsTest, ContextsInTurnKeepOneSetEachAndTheRestAreDeclined) {
  const struct {
    const char *name;
    uintptr_t contexts;
    DWORD msPerVisit;
  } paces[] = {{"three more than the table, a round in 1.1 s", kContextRecords + 3, 16},
               {"as many as the table, a round in 20 s", kContextRecords, 320}};
  for (const auto &pace : paces) {
    SCOPED_TRACE(pace.name);
    SetUp();
    DWORD tick = 1000;
    std::vector<int> drawn(pace.contexts + 1, 0);
    constexpr int kRounds = 6;
    for (int round = 0; round < kRounds; ++round)
      for (uintptr_t context = 1; context <= pace.contexts; ++context)
        drawn[context] += BatchIn(context, tick += pace.msPerVisit);

    for (uintptr_t context = 1; context <= pace.contexts; ++context)
      EXPECT_EQ(drawn[context], context <= kContextRecords ? kRounds : 0) << "context " << context;
    EXPECT_EQ(Builds(), kContextRecords) << "a set was built twice";
    EXPECT_EQ(ObjectDeletes(), 0u);
    EXPECT_EQ(Lines().size(), kContextRecords) << "one ACTIVE line per set";
  }
}

// A host that destroys each context and makes a new one: every new context
// is served once the oldest record's context stayed away for
// kStaleVisits visits and kStaleMilliseconds; the forgotten objects are not
// deleted (their context is gone).
TEST_F(ContextRecordsTest, DestroyedContextsHandTheirRecordsOnAfterVisitsAndTime) {
  DWORD tick = 1000;
  constexpr uintptr_t kContexts = 5 * kContextRecords;
  int drawn = 0;
  for (uintptr_t context = 1; context <= kContexts; ++context)
    drawn += BatchIn(context, tick += 200);  // 64 contexts in 12.8 s
  EXPECT_EQ(drawn, static_cast<int>(kContexts));
  EXPECT_EQ(Builds(), kContexts);
  EXPECT_EQ(ObjectDeletes(), 0u);

  // Faster than that, a new context waits for the time to pass, declined.
  // Context 1 counts as seen until context 2 is met, at tick 1020.
  SetUp();
  tick = 1000;
  for (uintptr_t context = 1; context <= kContextRecords; ++context)
    ASSERT_EQ(BatchIn(context, tick += 10), 1);
  EXPECT_EQ(BatchIn(kContextRecords + 1, tick += 10), 0) << "context 1 was seen 630 ms ago";
  EXPECT_EQ(BatchIn(kContextRecords + 2, 1020 + kStaleMilliseconds - 1), 0);
  EXPECT_EQ(BatchIn(kContextRecords + 3, 1020 + kStaleMilliseconds), 1);
  EXPECT_EQ(Builds(), kContextRecords + 1u);
  EXPECT_EQ(BatchIn(1, 1020 + kStaleMilliseconds), 0) << "context 1's record went to a new one";
}

// Staying current for long does not age a record: the one used last is
// marked seen whenever another context is met.
TEST_F(ContextRecordsTest, AContextCurrentForLongKeepsItsRecord) {
  DWORD tick = 1000;
  ASSERT_EQ(BatchIn(1, tick), 1);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(BatchIn(1, tick += 100), 1);  // 100 s
  for (uintptr_t context = 2; context <= kContextRecords; ++context)
    ASSERT_EQ(BatchIn(context, tick += 1), 1);
  // The table is full; context 1 was seen 63 visits but only 63 ms ago.
  EXPECT_EQ(BatchIn(kContextRecords + 1, tick += 1), 0);
  standin::ClearCalls();
  EXPECT_EQ(BatchIn(1, tick += 1), 1);
  EXPECT_EQ(Builds(), 0u);
}

// Back in a context whose set is built: modernActive is 1 before its next
// batch, and that batch builds nothing and sends no line.
TEST_F(ContextRecordsTest, AReturnFindsTheSetBeforeTheBatch) {
  ASSERT_EQ(BatchIn(1, 1000), 1);
  ASSERT_EQ(BatchIn(2, 1000), 1);
  standin::SetCurrentContext(1);
  KelvaneOpenGL_State state = {};
  state.size = sizeof state;
  ASSERT_EQ(KelvaneOpenGL_QueryState(&state), 1);
  EXPECT_EQ(state.modernActive, 1u);
  standin::SetCurrentContext(3);
  ASSERT_EQ(KelvaneOpenGL_QueryState(&state), 1);
  EXPECT_EQ(state.modernActive, 0u) << "nothing built in context 3";

  standin::ClearCalls();
  ClearLines();
  EXPECT_EQ(BatchIn(1, 1000), 1);
  EXPECT_EQ(Builds(), 0u);
  EXPECT_TRUE(Lines().empty());
}

}  // namespace
