/*
 * Checks the lines the companion logs and stores them in g_lines; the calling sink then also runs
 * one chosen export while the outer one is still on the stack. CallBack compares the library's
 * bytes and the platform call count around that export, and tallies refused batches in
 * g_nestedFallbacks. SetNestedCall picks the export beforehand; TakeLines and TakeNestedFallbacks
 * hand over what has gathered and empty their store. The three globals have no lock.
 */
#include "line_sink.h"

#include <string.h>

#include "base/runtime.h"
#include "fuzz_check.h"
#include "heap_record.h"
#include "library_view.h"
#include "standin_control.h"

namespace kvfuzz {

namespace {

std::vector<SinkLine> g_lines;
NestedCall g_nestedCall = NestedCall::kHandshake;
uint32_t g_nestedFallbacks = 0;

bool StartsWith(const char *line, const char *prefix) {
  return strncmp(line, prefix, strlen(prefix)) == 0;
}

void Receive(int sink, const char *line) {
  FUZZ_CHECK(line != nullptr, "null line");
  // Find the NUL within the largest buffer a line comes from; reading past
  // the companion's buffer would show as an ASan report here.
  const void *end = memchr(line, 0, 640);
  FUZZ_CHECK(end != nullptr, "line without a NUL in 640 bytes");
  const size_t length = static_cast<size_t>(static_cast<const char *>(end) - line);
  // The length leaves out the NUL, so the longest heartbeat line that fits 224 bytes is 223
  // characters plus the terminator.
  if (StartsWith(line, "frame heartbeat "))
    FUZZ_CHECK(length < 224, "heartbeat line of %zu characters", length);
  if (StartsWith(line, "OpenGL context observed "))
    FUZZ_CHECK(length < 512, "context line of %zu characters", length);
  // Copied, because the line lives in the companion's buffer, which may be reused once this call
  // returns.
  g_lines.push_back({sink, std::string(line, length)});
}

// Records that are valid in every way, so that only the call's origin can be
// the reason to refuse them.
void KELVANE_CALL SinkA(const char *line);
KelvaneOpenGL_InitInfo ValidInit() {
  KelvaneOpenGL_InitInfo info = {};
  info.size = sizeof info;
  info.version = kAbiVersion;
  // Another sink than SinkC, which makes the nested call: an Initialize that answered 0 yet
  // installed this one over SinkC would change the runtime's bytes and fail CheckUnchanged.
  info.logFn = SinkA;
  return info;
}
KelvaneOpenGL_FrameInfo ValidFrame() {
  KelvaneOpenGL_FrameInfo info = {};
  info.size = sizeof info;
  info.version = kAbiVersion;
  info.hostData2 = 1;
  info.hostData3 = 1;
  return info;
}
KelvaneOpenGL_BatchInfo ValidBatch() {
  // Static because the returned record keeps a pointer to the vertices.
  static const BatchVertex vertices[3] = {};
  KelvaneOpenGL_BatchInfo info = {};
  info.size = sizeof info;
  info.version = kAbiVersion;
  info.viewportWidth = 800;
  info.viewportHeight = 600;
  info.vertexCount = 3;
  info.vertexData = vertices;
  return info;
}

// The nested call and its checks: what it answered, the records' bytes and
// the platform calls it made.
void CallBack() {
  const LibraryBytes before = CaptureLibrary();
  // The log may already hold the outer export's calls and is not cleared here, so the limit is
  // relative: with 5 calls logged before, an initialized QueryState may leave 6, a nested Shutdown
  // 5.
  const size_t callsBefore = standin::Calls().size();
  const char *name = "";
  std::vector<RuntimeWord> changed;
  size_t callsAllowed = 0;
  switch (g_nestedCall) {
    case NestedCall::kHandshake:
      name = "nested Handshake";
      FUZZ_CHECK(KelvaneOpenGL_Handshake(kAbiVersion, kMinHostVersion) == kHandshakeAnswer,
                 "a nested Handshake was refused");
      break;
    case NestedCall::kInitialize: {
      name = "nested Initialize";
      const HeapRecord<KelvaneOpenGL_InitInfo> info(ValidInit());
      FUZZ_CHECK(KelvaneOpenGL_Initialize(info.get()) == 0, "a nested Initialize was accepted");
      break;
    }
    case NestedCall::kShutdown:
      // There is no return value to test, so the byte comparison and the call count below are what
      // show that it did nothing; the same goes for OnFrame.
      name = "nested Shutdown";
      KelvaneOpenGL_Shutdown();
      break;
    case NestedCall::kOnFrame: {
      name = "nested OnFrame";
      const HeapRecord<KelvaneOpenGL_FrameInfo> info(ValidFrame());
      KelvaneOpenGL_OnFrame(info.get());
      break;
    }
    case NestedCall::kDrawBatch: {
      name = "nested DrawBatch";
      const int32_t fallbacks = kv::g_runtime.fallbacks.load();
      const HeapRecord<KelvaneOpenGL_BatchInfo> info(ValidBatch());
      FUZZ_CHECK(KelvaneOpenGL_DrawBatch(info.get()) == 0, "a nested DrawBatch was drawn");
      // Added as unsigned so that a count of 2147483647 wraps to -2147483648 instead of
      // overflowing a signed integer. Because the exact count is checked here, the byte comparison
      // can leave this word out.
      FUZZ_CHECK(kv::g_runtime.fallbacks.load() == static_cast<int32_t>(static_cast<uint32_t>(fallbacks) + 1u),
                 "a nested DrawBatch counted %d fallbacks", kv::g_runtime.fallbacks.load() - fallbacks);
      ++g_nestedFallbacks;
      changed.push_back(FallbacksWord());
      break;
    }
    case NestedCall::kQueryState: {
      name = "nested QueryState";
      const HeapRecord<KelvaneOpenGL_State> record(KelvaneOpenGL_State{});
      KelvaneOpenGL_State &state = *record;
      state.size = sizeof state;
      const bool initialized = kv::g_runtime.initialized.load() != 0;
      const int32_t answer = KelvaneOpenGL_QueryState(record.get());
      FUZZ_CHECK(answer == (initialized ? 1 : 0), "a nested QueryState answered %d", answer);
      if (answer == 1)
        FUZZ_CHECK(memcmp(&state, &kv::g_runtime.snapshot, sizeof state) == 0,
                   "a nested QueryState handed out another record than the snapshot");
      changed.push_back(SnapshotWords());
      callsAllowed = initialized ? 1 : 0;  // the current context, for modernActive
      break;
    }
  }
  CheckUnchanged(before, CaptureLibrary(), name, kNothingElse, changed);
  FUZZ_CHECK(standin::Calls().size() <= callsBefore + callsAllowed, "%s made %zu platform calls",
             name, standin::Calls().size() - callsBefore);
}

void KELVANE_CALL SinkA(const char *line) { Receive(0, line); }
void KELVANE_CALL SinkB(const char *line) { Receive(1, line); }
void KELVANE_CALL SinkC(const char *line) {
  Receive(2, line);
  CallBack();
}

}  // namespace

// The index is not checked; it must lie between 0 and kSinks - 1.
KelvaneOpenGL_LogFn Sink(int which) {
  const KelvaneOpenGL_LogFn sinks[kSinks] = {SinkA, SinkB, SinkC};
  return sinks[which];
}

void SetNestedCall(NestedCall call) { g_nestedCall = call; }

// Answers for the export selected at this moment, so a question about lines already received must
// come before the next SetNestedCall.
bool SinkCallsBack(int sink, NestedCall call) {
  return sink == kCallingSink && g_nestedCall == call;
}

uint32_t NestedFallbacksPerLine(int sink) {
  return SinkCallsBack(sink, NestedCall::kDrawBatch) ? 1u : 0u;
}

// The swap leaves g_lines empty, so a line is handed out once.
std::vector<SinkLine> TakeLines() {
  std::vector<SinkLine> lines;
  lines.swap(g_lines);
  return lines;
}

uint32_t TakeNestedFallbacks() {
  const uint32_t count = g_nestedFallbacks;
  g_nestedFallbacks = 0;
  return count;
}

}  // namespace kvfuzz
