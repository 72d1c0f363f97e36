// Handshake, Initialize, QueryState and Shutdown with their checks, and the
// checks made after every call.
#include "export_calls.h"

#include <string.h>

#include <string>
#include <vector>

#include "call_log.h"
#include "base/runtime.h"
#include "expected_text.h"
#include "fuzz_check.h"
#include "heap_record.h"
#include "gl/gl_api.h"
#include "library_view.h"
#include "line_sink.h"
#include "modern/backend.h"
#include "overlay/badges.h"
#include "profile_model.h"
#include "record_fields.h"
#include "settings/settings.h"
#include "settings_check.h"
#include "standin_control.h"

namespace kvfuzz {

namespace {

// Takes the waiting lines and compares count, sink, text and order. With an empty list no line may
// have arrived, and the sink passed is not used.
void CheckLines(const std::vector<std::string> &expected, int sink, const char *call) {
  const std::vector<SinkLine> lines = TakeLines();
  // The count comes first because the loop below indexes expected by the number of lines received.
  FUZZ_CHECK(lines.size() == expected.size(), "%s sent %zu lines, %zu expected", call,
             lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    FUZZ_CHECK(lines[i].sink == sink, "%s sent a line to sink %d", call, lines[i].sink);
    FUZZ_CHECK(lines[i].text == expected[i], "%s line %zu:\n  got  %s\n  want %s", call, i,
               lines[i].text.c_str(), expected[i].c_str());
  }
}

bool AllZero(const void *bytes, size_t size) {
  const uint8_t *p = static_cast<const uint8_t *>(bytes);
  for (size_t i = 0; i < size; ++i)
    if (p[i] != 0) return false;
  return true;
}

}  // namespace

// Needs nothing from the session: the answer depends on the two versions alone, whether or not the
// companion is initialized, and the call may change no library state.
void CallHandshake(FuzzedDataProvider &input, FuzzSession &) {
  const uint32_t interfaceVersion = SomeVersion(input);
  const uint32_t hostVersion = EdgeOrAny(input, {0x60000, 0x5FFFF, 0x60001, 0xFFFFFFFF, 0});
  const LibraryBytes before = CaptureLibrary();
  const uint32_t answer = KelvaneOpenGL_Handshake(interfaceVersion, hostVersion);
  // The interface version must match exactly, while the host version only has a lower bound.
  const bool accepted = interfaceVersion == kAbiVersion && hostVersion >= kMinHostVersion;
  FUZZ_CHECK(answer == (accepted ? kHandshakeAnswer : 0u), "handshake(0x%X, 0x%X) answered 0x%X",
             interfaceVersion, hostVersion, answer);
  CheckNoCalls("Handshake");
  CheckLines({}, -1, "Handshake");
  CheckUnchanged(before, CaptureLibrary(), "Handshake");
}

// Where logFn ends in this process (20 x86, 24 x64), and the other
// architecture's figure: short here on x64, longer than needed on x86.
constexpr uint32_t kInitInfoMinSize = sizeof(void *) == 8 ? 24 : 20;
constexpr uint32_t kInitInfoOtherSize = sizeof(void *) == 8 ? 20 : 24;

// Sends a good or deliberately bad InitInfo. A refused one must leave library and model as they
// were, even when an earlier Initialize succeeded; an accepted one starts the model afresh.
void CallInitialize(FuzzedDataProvider &input, FuzzSession &session) {
  KelvaneOpenGL_InitInfo info;
  info.size = EdgeOrAny(input, {kInitInfoMinSize, kInitInfoMinSize, kInitInfoMinSize,
                                kInitInfoMinSize - 1, kInitInfoOtherSize, 0});
  info.version = SomeVersion(input);
  info.hostData0 = input.ConsumeIntegral<uint32_t>();
  info.hostData1 = input.ConsumeIntegral<uint32_t>();
  const int sink = OneIn(input, 6) ? -1 : input.ConsumeIntegralInRange(0, kSinks - 1);
  info.logFn = sink >= 0 ? Sink(sink) : nullptr;
  // Chosen before the call because the greeting lines already reach the sink, which may call back
  // into the library from there.
  if (sink == kCallingSink)
    SetNestedCall(static_cast<NestedCall>(input.ConsumeIntegralInRange(0, kNestedCalls - 1)));
  const bool null = OneIn(input, 8);

  const LibraryBytes before = CaptureLibrary();
  const kv::CompanionSettings settingsBefore = kv::g_settings;
  const HeapRecord<KelvaneOpenGL_InitInfo> record(info);
  const int32_t result = KelvaneOpenGL_Initialize(null ? nullptr : record.get());
  // A larger size is fine: on x64 24 passes while 23 and 20 are refused; on x86 both 20 and 24
  // pass and 19 is refused. A negative sink stands for a null logFn.
  const bool valid = !null && info.size >= kInitInfoMinSize && info.version == kAbiVersion && sink >= 0;
  if (!valid) {
    FUZZ_CHECK(result == 0, "a refused InitInfo answered %d", result);
    CheckNoCalls("refused Initialize");
    CheckLines({}, -1, "refused Initialize");
    CheckUnchanged(before, CaptureLibrary(), "refused Initialize");
    return;
  }
  FUZZ_CHECK(result == 1, "a valid InitInfo answered %d", result);
  CompanionModel &m = session.model;
  // Copied before the reset below, which would otherwise lose the two values that outlive
  // Initialize.
  const CompanionModel kept = m;
  m = CompanionModel{};
  m.initialized = true;
  m.sink = sink;
  m.gpuDedicated = kept.gpuDedicated;  // kept until the next first frame
  m.profileNextVictim = kept.profileNextVictim;  // the table itself is forgotten
  // Counted after the counters' reset, one per greeting line.
  m.fallbacks = TakeNestedFallbacks();
  // Two greeting lines, so twice the sink's share per line. Taking the count here also leaves none
  // for CheckAfterEveryCall, which expects zero.
  FUZZ_CHECK(m.fallbacks == 2 * NestedFallbacksPerLine(sink), "%u nested fallbacks in Initialize",
             m.fallbacks);

  // Only GL calls are ruled out, since the settings refresh checked next does ask the platform.
  CheckNoGlCalls("Initialize");
  CheckSettingsRefresh(settingsBefore, session.driver, true);
  CheckLines({kGreetingLine, kGreetingLine2}, sink, "Initialize");
  const KelvaneOpenGL_State &snap = kv::g_runtime.snapshot;
  // Beyond its header the snapshot is zero: a QueryState from the sink
  // refreshes only the counters, all 0 now, and whether the backend is active.
  KelvaneOpenGL_State rest = snap;
  const bool active = ViewOf(standin::Context(session.driver.context)).ready;
  // Cleared in the copy only when the sink could have set it and the value agrees with the
  // context; any other value stays and fails the zero check.
  if (SinkCallsBack(sink, NestedCall::kQueryState) && rest.modernActive == (active ? 1u : 0u))
    rest.modernActive = 0;
  // The 8 bytes skipped are the size and version words, which are checked by value.
  FUZZ_CHECK(snap.size == kStateSize && snap.version == kAbiVersion &&
                 AllZero(reinterpret_cast<const uint8_t *>(&rest) + 8, kStateSize - 8),
             "Initialize left more than the snapshot's header");
  // Backend and probe state are not in the allowed set, so initializing again must leave existing
  // GL objects' records alone.
  CheckUnchanged(before, CaptureLibrary(), "Initialize", kRuntime | kSettings);
}

// Offers records of many sizes, and a null one, then checks both the copied snapshot and the bytes
// around it.
void CallQueryState(FuzzedDataProvider &input, FuzzSession &session) {
  const uint32_t sizeField = EdgeOrAny(input, {340, 340, 339, 341, 400, 4});
  // The record is exactly as long as its size word says (at least the word
  // itself), so a write past it shows as an ASan report.
  const size_t bytes = sizeField < 4 ? 4 : sizeField > 1024 ? 1024 : sizeField;
  std::vector<uint8_t> record(bytes, input.ConsumeIntegral<uint8_t>());
  memcpy(record.data(), &sizeField, sizeof sizeField);
  // Copied after the size word is written, so it shows the record exactly as the call receives it.
  const std::vector<uint8_t> untouched = record;
  const bool null = OneIn(input, 8);

  const LibraryBytes before = CaptureLibrary();
  const int32_t result =
      KelvaneOpenGL_QueryState(null ? nullptr : reinterpret_cast<KelvaneOpenGL_State *>(record.data()));
  const CompanionModel &m = session.model;
  // Only the size word is judged, not a version: 339 is refused, 341 is accepted with one spare
  // byte that must survive.
  if (null || sizeField < kStateSize || !m.initialized) {
    FUZZ_CHECK(result == 0, "a refused QueryState answered %d", result);
    FUZZ_CHECK(record == untouched, "a refused QueryState wrote to the record");
    CheckNoCalls("refused QueryState");
    CheckUnchanged(before, CaptureLibrary(), "refused QueryState");
    CheckLines({}, -1, "refused QueryState");
    return;
  }
  FUZZ_CHECK(result == 1, "QueryState answered %d", result);
  const KelvaneOpenGL_State &snap = kv::g_runtime.snapshot;
  // The comparison includes the size word, so a record that came in with 400 goes out holding the
  // snapshot's own size.
  FUZZ_CHECK(memcmp(record.data(), &snap, kStateSize) == 0, "the record differs from the snapshot");
  // Refused sizes have returned already, so the subtraction cannot wrap. A 400-byte record has 60
  // bytes to compare here.
  FUZZ_CHECK(memcmp(record.data() + kStateSize, untouched.data() + kStateSize,
                    bytes - kStateSize) == 0,
             "QueryState wrote past 340 bytes");
  // The model counts unsigned and the library signed; the casts keep them comparable after the
  // counters pass the signed maximum.
  FUZZ_CHECK(static_cast<uint32_t>(snap.frames) == m.frames &&
                 static_cast<uint32_t>(snap.modernDraws) == m.modernDraws &&
                 static_cast<uint32_t>(snap.vertices) == m.vertices &&
                 static_cast<uint32_t>(snap.fallbacks) == m.fallbacks,
             "QueryState counters %d %d %d %d", snap.frames, snap.modernDraws, snap.vertices,
             snap.fallbacks);
  const bool active = ViewOf(standin::Context(session.driver.context)).ready;
  FUZZ_CHECK(snap.modernActive == (active ? 1u : 0u), "modernActive %u", snap.modernActive);
  // Both conditions together allow either no call at all or a single context query.
  FUZZ_CHECK(standin::Calls().size() == CountCalls("wglGetCurrentContext()") &&
                 standin::Calls().size() <= 1,
             "QueryState made other calls than one context query");
  CheckLines({}, -1, "QueryState");
  CheckUnchanged(before, CaptureLibrary(), "QueryState", kNothingElse, {SnapshotWords()});
}

// Predicts the deletes from the state before the call, then checks the calls, the line sent and
// what remains.
void CallShutdown(FuzzSession &session) {
  CompanionModel &m = session.model;
  const LibraryBytes before = CaptureLibrary();
  HGLRC current = standin::Context(session.driver.context);
  // Read before Shutdown, which drops this context's record and with it the object names and entry
  // points the prediction needs.
  const ContextView here = ViewOf(current);
  const bool canDeleteProbe = kv::g_legacyBuffers.glDeleteBuffers != nullptr;
  const bool canDeleteModern = here.backend.gl.glDeleteProgram != nullptr;

  KelvaneOpenGL_Shutdown();
  const LibraryBytes after = CaptureLibrary();
  // These and the zeroed snapshot hold even when the companion was not initialized; the early
  // return comes after them.
  FUZZ_CHECK(kv::g_runtime.initialized.load() == 0 && kv::g_runtime.hostLogFn == nullptr,
             "Shutdown left the flag or the sink");
  FUZZ_CHECK(AllZero(&kv::g_runtime.snapshot, kStateSize), "Shutdown left snapshot bytes");
  if (!m.initialized) {
    CheckNoCalls("Shutdown before Initialize");
    CheckLines({}, -1, "Shutdown before Initialize");
    CheckUnchanged(before, after, "Shutdown before Initialize", kNothingElse,
                   {SinkWord(), SnapshotWords()});
    m.sink = -1;
    return;
  }
  // The current context's objects are deleted; other contexts keep theirs.
  std::vector<std::string> deletes;
  const kv::ModernBackendState &backend = here.backend;
  // The order matters, as the lists are compared element by element. With probe buffer 3, vertex
  // array 5, buffer 6 and program 7, the deletes name 3, 5, 6, 7. A zero name means no object and
  // gives no call.
  if (here.probeVbo != 0 && canDeleteProbe)
    deletes.push_back("glDeleteBuffers(1," + std::to_string(here.probeVbo) + ")");
  if (here.bound && canDeleteModern) {
    if (backend.vao != 0) deletes.push_back("glDeleteVertexArrays(1," + std::to_string(backend.vao) + ")");
    if (backend.vbo != 0) deletes.push_back("glDeleteBuffers(1," + std::to_string(backend.vbo) + ")");
    if (backend.program != 0) deletes.push_back("glDeleteProgram(" + std::to_string(backend.program) + ")");
  }
  std::vector<std::string> glCalls;
  // The prefix leaves out the wgl calls, which start with w.
  for (const std::string &call : standin::Calls())
    if (call.compare(0, 2, "gl") == 0) glCalls.push_back(call);
  FUZZ_CHECK(glCalls == deletes, "Shutdown made %zu GL calls, %zu deletes expected",
             glCalls.size(), deletes.size());
  FUZZ_CHECK(!ViewOf(current).bound, "Shutdown kept the current context's record");
  // Covers every context's record, not just the current one.
  for (const kv::ContextRecord &record : kv::g_contextRecords.records)
    FUZZ_CHECK(record.backend.failed == 0, "Shutdown kept a failed build");
  FUZZ_CHECK(memcmp(before.legacyBuffers.data(), after.legacyBuffers.data(),
                    before.legacyBuffers.size()) == 0,
             "Shutdown changed the legacy buffer entry points");
  // The library's sink is already null by now, so the model's must still be the old one; it is
  // cleared only at the end.
  CheckLines({kShutdownLine}, m.sink, "Shutdown");
  const uint32_t nested = TakeNestedFallbacks();
  FUZZ_CHECK(nested == NestedFallbacksPerLine(m.sink), "%u nested fallbacks in Shutdown", nested);
  // Added rather than reset: the counters outlive Shutdown and start again at zero with the next
  // accepted Initialize.
  m.fallbacks += nested;
  std::vector<RuntimeWord> changed = {InitializedWord(), SinkWord(), SnapshotWords()};
  // Without nested calls, a change to the fallback counter is an error.
  if (nested != 0) changed.push_back(FallbacksWord());
  CheckUnchanged(before, after, "Shutdown", kBackend | kProbe, changed);
  m.initialized = false;
  m.sink = -1;
  ForgetProfiles(m);
}

// Compares library and model after each call, so a stray change is reported at the call that
// caused it and not at a later one.
void CheckAfterEveryCall(const FuzzSession &session) {
  CheckRecordInvariants();
  const CompanionModel &m = session.model;
  const kv::CompanionRuntime &rt = kv::g_runtime;
  FUZZ_CHECK((rt.initialized.load() != 0) == m.initialized, "initialized %d",
             rt.initialized.load());
  FUZZ_CHECK(rt.hostLogFn == (m.sink >= 0 ? Sink(m.sink) : nullptr), "unexpected sink");
  FUZZ_CHECK(static_cast<uint32_t>(rt.frames.load()) == m.frames &&
                 static_cast<uint32_t>(rt.lastHeartbeatFrame.load()) == m.lastHeartbeat &&
                 static_cast<uint32_t>(rt.modernDraws.load()) == m.modernDraws &&
                 static_cast<uint32_t>(rt.vertices.load()) == m.vertices &&
                 static_cast<uint32_t>(rt.fallbacks.load()) == m.fallbacks,
             "counters frames=%d last=%d draws=%d vertices=%d fallbacks=%d", rt.frames.load(),
             rt.lastHeartbeatFrame.load(), rt.modernDraws.load(), rt.vertices.load(),
             rt.fallbacks.load());
  CheckProfileRecord(m);
  // Each call's own checks must already have taken its lines and nested fallbacks; leftovers here
  // would otherwise be blamed on the next call.
  FUZZ_CHECK(TakeLines().empty(), "a line arrived outside the checks of its call");
  FUZZ_CHECK(TakeNestedFallbacks() == 0, "a nested fallback outside the checks of its call");
}

}  // namespace kvfuzz
