#include "library_view.h"

#include <string.h>

#include "fuzz_check.h"

namespace kvfuzz {

namespace {

// Plain loops rather than memcpy and memcmp, which ASan intercepts: each
// intercepted call checks both ranges and hands memcmp's operands to the
// fuzzer as comparisons worth solving, and the records are copied and
// compared twice per frame. no_builtin keeps the compiler from turning the
// copy back into that call; without UBSan's pointer checks the loops are
// vectorized.
__attribute__((no_builtin("memcpy"), no_sanitize("undefined"))) void CopyBytes(uint8_t *to,
                                                                               const void *from,
                                                                               size_t size) {
  const uint8_t *source = static_cast<const uint8_t *>(from);
  for (size_t i = 0; i < size; ++i) to[i] = source[i];
}

// The differences are gathered over the whole range first, eight bytes at a
// time (a byte-wide accumulator vectorized poorly and made this a fifth of
// every execution); the first differing byte is looked for only when there
// is one.
__attribute__((no_sanitize("undefined"))) size_t FirstDifference(const uint8_t *a,
                                                                 const uint8_t *b, size_t size) {
  uint64_t differences = 0;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t x, y;
    __builtin_memcpy(&x, a + i, 8);
    __builtin_memcpy(&y, b + i, 8);
    differences |= x ^ y;
  }
  for (; i < size; ++i) differences |= a[i] ^ b[i];
  if (differences == 0) return size;
  i = 0;
  while (a[i] == b[i]) ++i;
  return i;
}

template <typename Record>
BytesOf<Record> Copy(const Record &record) {
  BytesOf<Record> bytes;
  CopyBytes(bytes.data(), &record, sizeof record);
  return bytes;
}

template <typename Member>
RuntimeWord WordOf(const Member &member) {
  const uint8_t *base = reinterpret_cast<const uint8_t *>(&kv::g_runtime);
  return {static_cast<size_t>(reinterpret_cast<const uint8_t *>(&member) - base), sizeof member};
}

template <size_t N>
void CheckSame(const std::array<uint8_t, N> &before, const std::array<uint8_t, N> &after,
               const char *record, const char *call) {
  FUZZ_CHECK(FirstDifference(before.data(), after.data(), N) == N, "%s changed %s", call, record);
}

// Without UBSan's pointer checks: this loop runs over every record's slots
// after every call.
__attribute__((no_sanitize("undefined"))) size_t SlotsSet(const kv::ModernGlApi &gl) {
  static_assert(sizeof gl == 28 * sizeof(kv::GlProc), "the checks below count 28 slots");
  const kv::GlProc *slots = reinterpret_cast<const kv::GlProc *>(&gl);
  size_t set = 0;
  for (size_t i = 0; i < 28; ++i) set += slots[i] != nullptr ? 1 : 0;
  return set;
}

bool TerminatedWithin(const char *field, size_t size) { return memchr(field, 0, size) != nullptr; }

}  // namespace

RuntimeWord InitializedWord() { return WordOf(kv::g_runtime.initialized); }
RuntimeWord FallbacksWord() { return WordOf(kv::g_runtime.fallbacks); }
RuntimeWord SinkWord() { return WordOf(kv::g_runtime.hostLogFn); }
RuntimeWord SnapshotWords() { return WordOf(kv::g_runtime.snapshot); }

LibraryBytes CaptureLibrary() {
  return {Copy(kv::g_runtime), CaptureSettings(), Copy(kv::g_contextRecords),
          Copy(kv::g_legacyBuffers)};
}

BytesOf<kv::CompanionSettings> CaptureSettings() { return Copy(kv::g_settings); }

ContextView ViewOf(HGLRC context) {
  for (const kv::ContextRecord &record : kv::g_contextRecords.records)
    if (context != nullptr && record.context.load() == context)
      return {true, record.readyContext.load() == context, record.backend, record.probeVbo};
  return {false, false, kv::kBackendReset, 0};
}

void CheckUnchanged(const LibraryBytes &before, const LibraryBytes &after, const char *call,
                    unsigned mayChange, std::vector<RuntimeWord> allowed) {
  if ((mayChange & kRuntime) == 0) {
    BytesOf<kv::CompanionRuntime> runtimeBefore;
    CopyBytes(runtimeBefore.data(), before.runtime.data(), runtimeBefore.size());
    for (const RuntimeWord &word : allowed)
      CopyBytes(runtimeBefore.data() + word.offset, after.runtime.data() + word.offset, word.size);
    const size_t i =
        FirstDifference(runtimeBefore.data(), after.runtime.data(), runtimeBefore.size());
    FUZZ_CHECK(i == runtimeBefore.size(), "%s changed byte %zu of the runtime", call, i);
  }
  if ((mayChange & kSettings) == 0) CheckSame(before.settings, after.settings, "the settings", call);
  if ((mayChange & (kBackend | kProbe)) == 0)
    CheckSame(before.records, after.records, "the per-context records", call);
  if ((mayChange & kProbe) == 0)
    CheckSame(before.legacyBuffers, after.legacyBuffers, "the legacy buffer entry points", call);
}

void CheckRecordInvariants() {
  const kv::CompanionSettings &s = kv::g_settings;
  FUZZ_CHECK(s.ModernBackendMaxVertices >= 4096 && s.ModernBackendMaxVertices <= 131072,
             "ModernBackendMaxVertices %u", s.ModernBackendMaxVertices);
  FUZZ_CHECK(s.DiagnosticHeartbeatFrames == 0 ||
                 (s.DiagnosticHeartbeatFrames >= 60 && s.DiagnosticHeartbeatFrames <= 3600),
             "DiagnosticHeartbeatFrames %d", s.DiagnosticHeartbeatFrames);

  // The contexts of the records seen so far: a context held twice is found
  // among the few live ones, not by comparing every pair of records, which
  // cost half of every execution.
  HGLRC held[kv::kContextRecords];
  size_t heldCount = 0;
  for (const kv::ContextRecord &record : kv::g_contextRecords.records) {
    const kv::ModernBackendState &b = record.backend;
    const HGLRC context = record.context.load();
    const uintptr_t word = record.word.load();
    FUZZ_CHECK(word == reinterpret_cast<uintptr_t>(context), "record word %p for context %p",
               reinterpret_cast<void *>(word), static_cast<void *>(context));
    const bool ready = record.readyContext.load() != nullptr;
    FUZZ_CHECK(!ready || record.readyContext.load() == context, "ready for another context");
    FUZZ_CHECK(!(ready && b.failed), "backend both ready and failed");
    FUZZ_CHECK(context == nullptr || ready || b.failed || record.probeVbo != 0,
               "a record kept with nothing in it");
    FUZZ_CHECK(context != nullptr || (!ready && !b.failed && record.probeVbo == 0),
               "a free record holds something");
    const size_t set = SlotsSet(b.gl);
    FUZZ_CHECK(set == 0 || set == 28, "ModernGlApi has %zu of 28 slots set", set);
    if (ready) {
      FUZZ_CHECK(b.program != 0 && b.vbo != 0 && b.vao != 0, "ready backend without objects");
      FUZZ_CHECK(b.locViewport >= 0 && b.locTexture >= 0 && b.locTextured >= 0,
                 "ready backend without uniform locations");
      FUZZ_CHECK(set == 28, "ready backend without its entry points");
    }
    if (context != nullptr) {
      for (size_t i = 0; i < heldCount; ++i)
        FUZZ_CHECK(held[i] != context, "two records for one context");
      held[heldCount++] = context;
    }
  }

  const KelvaneOpenGL_State &snap = kv::g_runtime.snapshot;
  FUZZ_CHECK(TerminatedWithin(snap.vendor, sizeof snap.vendor), "vendor not terminated");
  FUZZ_CHECK(TerminatedWithin(snap.renderer, sizeof snap.renderer), "renderer not terminated");
  FUZZ_CHECK(TerminatedWithin(snap.glVersion, sizeof snap.glVersion), "version not terminated");
  FUZZ_CHECK(snap.capabilityMask <= 0x7F, "capabilityMask 0x%X", snap.capabilityMask);
  FUZZ_CHECK(snap.maxTextureSize >= 0 && snap.textureUnits >= 0, "negative limit in snapshot");
  FUZZ_CHECK(snap.gpuClass <= 2, "gpuClass %u", snap.gpuClass);
}

}  // namespace kvfuzz
