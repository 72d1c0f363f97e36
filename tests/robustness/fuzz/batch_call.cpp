// DrawBatch with its checks: which records are declined before anything is
// touched, what activation may say and leave behind, and for a drawn batch
// the upload, the uniforms, the draw, the store size and the counters.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "call_log.h"
#include "base/runtime.h"
#include "expected_text.h"
#include "export_calls.h"
#include "fuzz_check.h"
#include "heap_record.h"
#include "library_view.h"
#include "line_sink.h"
#include "modern/backend.h"
#include "profile_model.h"
#include "record_fields.h"
#include "settings/settings.h"
#include "standin_control.h"

namespace kvfuzz {

namespace {

constexpr uint32_t kLargestBatch = 131072;  // the highest the vertex limit clamps to
// Where vertexData ends in this process (36 x86, 40 x64), and the other
// architecture's figure: short here on x64, longer than needed on x86.
constexpr uint32_t kBatchInfoMinSize = sizeof(void *) == 8 ? 40 : 36;
constexpr uint32_t kBatchInfoOtherSize = sizeof(void *) == 8 ? 36 : 40;

// Vertices for any batch the companion may accept. A batch is placed at the
// end of this block, so a read past its stated length reaches the
// allocation's end and shows as an ASan report.
std::vector<uint8_t> &VertexBlock() {
  static std::vector<uint8_t> block(size_t{kLargestBatch} * 20, 0x5A);
  return block;
}

uint32_t SomeVertexCount(FuzzedDataProvider &input) {
  const uint32_t limit = kv::g_settings.ModernBackendMaxVertices;
  const uint32_t largest = limit - limit % 3;
  switch (input.ConsumeIntegralInRange(0, 5)) {
    case 0: return input.ConsumeIntegralInRange<uint32_t>(0, 7);
    case 1: return 3 * input.ConsumeIntegralInRange<uint32_t>(1, 200);
    case 2: return 3 * input.ConsumeIntegralInRange<uint32_t>(1, 44000);  // any store size
    case 3: return EdgeOrAny(input, {largest, largest + 3, limit, limit + 1, 131070, 131073});
    default: return input.ConsumeIntegral<uint32_t>();
  }
}

const void *VertexDataFor(FuzzedDataProvider &input, uint32_t count) {
  if (OneIn(input, 10)) return nullptr;
  if (count > kLargestBatch) {
    // Longer than any accepted batch: the companion must decline it unread.
    static const uint8_t tiny[20] = {};
    return tiny;
  }
  std::vector<uint8_t> &block = VertexBlock();
  uint8_t *start = block.data() + block.size() - size_t{count} * 20;
  const std::vector<uint8_t> head = input.ConsumeBytes<uint8_t>(count == 0 ? 0 : 20);
  if (!head.empty()) memcpy(start, head.data(), head.size());
  return start;
}

bool StartsWith(const std::string &text, const char *prefix) {
  return text.compare(0, strlen(prefix), prefix) == 0;
}

// The lines an activation attempt may send, and what they imply about the
// driver. Advances the model's two backend latches.
void CheckActivationLines(const std::vector<SinkLine> &lines, FuzzSession &session, bool drawn) {
  CompanionModel &m = session.model;
  const DriverMirror &driver = session.driver;
  const bool versionOk = !kv::g_settings.RequireOpenGL33 || VersionIs33OrLater(driver);
  const bool entriesOk = ModernApiResolves(driver);
  // The driver hands out at most 510 characters: the companion asks for a
  // log of at most 511 bytes with its NUL.
  const std::string compileVertex =
      Bounded("modern shader compile failed label=vertex log=" +
                  Bounded(std::string(driver.shaderInfoLog.c_str()), 511),
              640);
  const std::string compileFragment =
      Bounded("modern shader compile failed label=fragment log=" +
                  Bounded(std::string(driver.shaderInfoLog.c_str()), 511),
              640);
  const std::string link =
      Bounded("modern shader link failed log=" +
                  Bounded(std::string(driver.programInfoLog.c_str()), 511),
              640);
  // The two failures found before any object is made always have their
  // line: a context's build, and so its lines, come once.
  if (!drawn && (!versionOk || !entriesOk)) {
    std::vector<std::string> expected;
    expected.push_back(!versionOk ? kBelow33Line : kEntryPointsMissingLine);
    FUZZ_CHECK(lines.size() == expected.size() && (lines.empty() || lines[0].text == expected[0]),
               "activation on a context below 3.3 or without entry points sent %zu lines",
               lines.size());
  }
  bool activeSent = false;
  bool unavailableSent = false;
  for (const SinkLine &line : lines) {
    const std::string &text = line.text;
    FUZZ_CHECK(line.sink == m.sink, "backend line to sink %d", line.sink);
    if (text == kModernActiveLine) {
      FUZZ_CHECK(drawn && !activeSent, "ACTIVE line sent twice or for a declined batch");
      activeSent = true;
      continue;
    }
    const bool unavailable = StartsWith(text, "modern backend unavailable: ");
    if (unavailable) {
      FUZZ_CHECK(!drawn && !unavailableSent, "unavailable line sent twice or on a draw");
      unavailableSent = true;
    }
    if (text == kBelow33Line) {
      FUZZ_CHECK(!versionOk, "below-3.3 line for a version of 3.3 or later");
    } else if (text == kEntryPointsMissingLine) {
      FUZZ_CHECK(versionOk && !entriesOk, "entry-point line with every entry point present");
    } else if (text == kProgramFailedLine || text == compileVertex || text == compileFragment ||
               text == link) {
      FUZZ_CHECK(versionOk && entriesOk, "program line before the program could be built");
    } else {
      FUZZ_CHECK(false, "unexpected batch line: %s", text.c_str());
    }
  }
}

void CheckDrawn(const KelvaneOpenGL_BatchInfo &batch, const ContextView &before,
                HGLRC current, uint32_t limit) {
  const uint32_t bytes = batch.vertexCount * 20;
  FUZZ_CHECK(CountCalls("glDrawArrays(0x0004,0," + std::to_string(batch.vertexCount) + ")") == 1,
             "no single draw of %u vertices", batch.vertexCount);
  FUZZ_CHECK(CountCalls("glBufferSubData(0x8892,0," + std::to_string(bytes) + ",data)") == 1,
             "no single upload of %u bytes", bytes);
  const std::vector<uint8_t> &uploaded = standin::LastUploadedBytes();
  FUZZ_CHECK(uploaded.size() == bytes && memcmp(uploaded.data(), batch.vertexData, bytes) == 0,
             "the upload is not the batch's vertices");
  char uniform[96];
  const kv::ModernBackendState after = ViewOf(current).backend;
  snprintf(uniform, sizeof uniform, "glUniform2f(%d,%.17g,%.17g)", after.locViewport,
           static_cast<double>(static_cast<float>(static_cast<double>(batch.viewportWidth))),
           static_cast<double>(static_cast<float>(static_cast<double>(batch.viewportHeight))));
  FUZZ_CHECK(CountCalls(uniform) == 1, "missing %s", uniform);
  const bool textured = (batch.flags & 0xFF & kBatchTextured) != 0;
  FUZZ_CHECK(CountCalls("glBindTexture(0x0DE1," + std::to_string(textured ? batch.texture : 0u) +
                        ")") >= 1,
             "the batch's texture was not bound");

  // The store: reused when it fits, else doubled from 65536 up to the limit.
  const uint32_t capacity = before.ready ? before.backend.vboCapacityBytes : 0u;
  if (bytes <= capacity) {
    FUZZ_CHECK(CountCallsStartingWith("glBufferData(") == 0, "store replaced although it fit");
    FUZZ_CHECK(after.vboCapacityBytes == capacity, "store size changed");
    return;
  }
  uint64_t grown = capacity != 0 ? capacity : 65536;
  while (grown < bytes) grown *= 2;
  if (grown > uint64_t{limit} * 20) grown = uint64_t{limit} * 20;
  FUZZ_CHECK(CountCalls("glBufferData(0x8892," + std::to_string(grown) + ",null,0x88E8)") == 1,
             "store of %u bytes not grown to %llu", capacity,
             static_cast<unsigned long long>(grown));
  FUZZ_CHECK(after.vboCapacityBytes == grown, "store size %u recorded", after.vboCapacityBytes);
}

// A batch declined on a core profile: the core line at most, one fallback,
// and no GL call beyond the profile's queries; the backend stays as it was
// (the caller checks it with the rest of the library).
void CheckCoreDeclined(const ProfileCheck &profile, FuzzSession &session, int32_t result) {
  CompanionModel &m = session.model;
  FUZZ_CHECK(result == 0, "a batch was drawn on a core profile");
  const std::vector<SinkLine> lines = TakeLines();
  FUZZ_CHECK(lines.size() == (profile.lineDue ? 1u : 0u), "core profile batch sent %zu lines",
             lines.size());
  for (const SinkLine &line : lines)
    FUZZ_CHECK(line.sink == m.sink && line.text == kCoreProfileLine, "core profile batch line: %s",
               line.text.c_str());
  const uint32_t nested = TakeNestedFallbacks();
  FUZZ_CHECK(nested == NestedFallbacksPerLine(m.sink) * lines.size(),
             "%u nested fallbacks for %zu lines", nested, lines.size());
  m.fallbacks += nested + 1;
  const size_t versionReads = profile.asked ? 1 : 0;
  FUZZ_CHECK(CountCalls("glGetString(0x1F02)") == versionReads,
             "core profile batch read the version %zu times", CountCalls("glGetString(0x1F02)"));
  for (const std::string &logged : standin::Calls()) {
    const bool gl = logged.compare(0, 2, "gl") == 0 || logged.compare(0, 3, "wgl") == 0;
    FUZZ_CHECK(!gl || logged == "wglGetCurrentContext()" || logged == "glGetString(0x1F02)" ||
                   logged == "glGetIntegerv(0x9126)" || logged == "glGetIntegerv(0x821E)" ||
                   logged == "glGetIntegerv(0x821D)" || logged.compare(0, 13, "glGetStringi(") == 0 ||
                   logged == "wglGetProcAddress(glGetStringi)",
               "core profile batch made the call %s", logged.c_str());
  }
}

}  // namespace

void CallDrawBatch(FuzzedDataProvider &input, FuzzSession &session) {
  KelvaneOpenGL_BatchInfo batch;
  batch.size = EdgeOrAny(input, {kBatchInfoMinSize, kBatchInfoMinSize, kBatchInfoMinSize - 1,
                                 kBatchInfoOtherSize, 0});
  batch.version = SomeVersion(input);
  batch.flags = input.ConsumeIntegral<uint32_t>();
  batch.texture = input.ConsumeIntegral<uint32_t>();
  batch.viewportWidth = EdgeOrAny(input, {800, 1, 0, 0x80000000, 16777217});
  batch.viewportHeight = EdgeOrAny(input, {600, 1, 0, 0xFFFFFFFF});
  batch.vertexCount = SomeVertexCount(input);
  batch.hostData0 = input.ConsumeIntegral<uint32_t>();
  batch.vertexData = static_cast<const BatchVertex *>(VertexDataFor(input, batch.vertexCount));
  const bool null = OneIn(input, 10);

  CompanionModel &m = session.model;
  const LibraryBytes before = CaptureLibrary();
  const kv::CompanionSettings &s = kv::g_settings;
  HGLRC current = standin::Context(session.driver.context);
  const ContextView backend = ViewOf(current);

  const HeapRecord<KelvaneOpenGL_BatchInfo> record(batch);
  const int32_t result = KelvaneOpenGL_DrawBatch(null ? nullptr : record.get());
  FUZZ_CHECK(result == 0 || result == 1, "DrawBatch answered %d", result);
  const bool recordValid = !null && batch.size >= kBatchInfoMinSize && batch.version == kAbiVersion &&
                           batch.vertexData != nullptr && batch.vertexCount != 0 &&
                           batch.vertexCount % 3 == 0 &&
                           batch.vertexCount <= s.ModernBackendMaxVertices &&
                           batch.viewportWidth != 0 && batch.viewportHeight != 0;
  const bool eligible = recordValid && m.initialized && s.ModernBackend && current != nullptr;
  if (!eligible || (backend.bound && backend.backend.failed)) {
    FUZZ_CHECK(result == 0, "DrawBatch drew a batch it had to decline");
    ++m.fallbacks;
    if (recordValid) CheckNoGlCalls("declined DrawBatch");
    else CheckNoCalls("DrawBatch with a refused record");
    FUZZ_CHECK(TakeLines().empty(), "a declined batch sent a line");
    // A failed context's batch is a visit: the records may note it.
    CheckUnchanged(before, CaptureLibrary(), "declined DrawBatch",
                   eligible ? kBackend : kNothingElse, {FallbacksWord()});
    return;
  }

  const bool wasReady = backend.ready;
  if (wasReady) FUZZ_CHECK(result == 1, "a ready backend declined a valid batch");
  // A context without a record first has it asked whether it lacks the
  // fixed-function pipeline, where the batch bracket's state is refused;
  // such a context gets no record. (A record is made only for a context
  // that has the pipeline: by a batch after this question, or by the probe
  // badge, which the frame draws only there.)
  const ProfileCheck profile =
      backend.bound ? ProfileCheck{}
                    : ExpectProfileCheck(m, session.driver, session.driver.context, true);
  CheckProfileQueries(profile, "DrawBatch");
  if (profile.lacks) {
    CheckCoreDeclined(profile, session, result);
    // The runtime as a whole: the line's sink may call QueryState back,
    // which refreshes the snapshot's counters. The context gets no record;
    // the table only counts the visit.
    FUZZ_CHECK(!ViewOf(current).bound, "a record for a core profile");
    CheckUnchanged(before, CaptureLibrary(), "DrawBatch on a core profile", kRuntime | kBackend);
    return;
  }
  const std::vector<SinkLine> lines = TakeLines();
  if (wasReady) FUZZ_CHECK(lines.empty(), "a ready backend sent a line");
  const uint32_t nested = TakeNestedFallbacks();
  FUZZ_CHECK(nested == NestedFallbacksPerLine(m.sink) * lines.size(),
             "%u nested fallbacks for %zu lines", nested, lines.size());
  m.fallbacks += nested;
  CheckActivationLines(lines, session, result == 1);
  const ContextView after = ViewOf(current);
  FUZZ_CHECK(after.bound, "no record for the current context");
  CheckBracketsBalanced("DrawBatch");
  if (result == 1) {
    FUZZ_CHECK(after.ready, "drawn without a ready backend");
    CheckDrawn(batch, backend, current, s.ModernBackendMaxVertices);
    ++m.modernDraws;
    m.vertices += batch.vertexCount;
  } else {
    FUZZ_CHECK(after.backend.failed && !after.ready, "declined without marking the context failed");
    FUZZ_CHECK(CountCallsStartingWith("glDrawArrays(") == 0, "a declined batch was drawn");
    ++m.fallbacks;
  }
  CheckUnchanged(before, CaptureLibrary(), "DrawBatch", kRuntime | kBackend);
}

}  // namespace kvfuzz
