// What the companion built in each GL context: the modern backend's set
// (program, vertex array, buffer, store size, uniform locations, the entry
// points it was built with) and the probe badge's buffer, kept per context
// handle in a fixed table, so that a host that takes turns among contexts
// builds one set in each, once, and finds it again on every return.
//
// Claims. A caller that uses or changes a record first claims it, by
// turning its `word` from the context's handle into kBusy, and gives it
// back by storing the handle again. The one compare-and-swap also tells
// that the record belongs to the context current on the calling thread, so
// a caller never pairs one context's handle with another's objects, and two
// threads drawing in two contexts at once never share a record. Nobody
// waits: a claim that fails declines the batch or skips the badge.
//
// Readers that only ask whether the backend is ready in a context (the
// state record) read `readyContext`, one word that names the context and
// says ready at once, with no claim.
//
// Which record a new context gets: a free one; else the one whose context
// has gone longest without being seen, once that is both kStaleVisits
// visits and kStaleMilliseconds or more. The companion never makes a
// context current, so it cannot ask whether a context still lives: one
// that stayed away while other contexts were made current that many times
// in turn, for that long, is taken as destroyed, and its objects, which
// went with it, are forgotten. A context is seen when a batch or a probe
// badge is drawn in it or its set is built; a visit is counted each time
// such a call finds another context current than the call before. So a
// host that takes turns among more contexts than the table keeps does not
// lose a set while each context comes back within ten seconds or before
// kStaleVisits other contexts were met: those that found no record are
// declined.
// A host that destroys its contexts and makes new ones has the oldest
// record taken over by a new context, at the latest ten seconds after it
// stopped being used.
#pragma once

#include <stdint.h>

#include <atomic>

#include "gl/gl_api.h"
#include "platform/platform.h"

namespace kv {

// The modern backend's set in one context. Touched only by the claimant.
struct ModernBackendState {
  GLuint program;
  GLuint vbo;
  GLuint vao;
  uint32_t vboCapacityBytes;  // 0 = no store yet
  GLint locViewport;
  GLint locTexture;
  GLint locTextured;
  uint8_t failed;  // the build failed here; not tried again until Shutdown
  // The entry points the set was built with, loaded once per context.
  ModernGlApi gl;
  // Asks the store's size after a growth. Required for activation like the
  // 28 entries of ModernGlApi and looked up right after them; kept beside
  // the table so that the table stays the 28 it is.
  PfnGetBufferParameteriv glGetBufferParameteriv;
  uint8_t labelled;  // the debugger labels are on the three objects
};

struct ContextRecord {
  static constexpr uintptr_t kFree = 0;
  static constexpr uintptr_t kBusy = ~uintptr_t{0};

  // First, so that the batch path reaches the set and the record through
  // one pointer.
  ModernBackendState backend;

  // The context's handle while the record is not claimed; kFree when it
  // belongs to no context; kBusy while a caller holds it.
  std::atomic<uintptr_t> word;
  // The context the record belongs to, null when free; changes only under
  // a claim, so that a search can find a claimed record's context too.
  std::atomic<HGLRC> context;
  // The context, while the backend is ready there; null otherwise. Cleared
  // before the record changes hands and set once a build succeeds.
  std::atomic<HGLRC> readyContext;
  // The visit count and the tick (GetTickCount) when the context was last
  // seen.
  std::atomic<uint32_t> seenAtVisit;
  std::atomic<uint32_t> seenAtTick;

  GLuint probeVbo;  // the probe badge's buffer; 0 = none
  uint8_t probeLabelled;  // the probe buffer carries its debugger label
};

constexpr uint32_t kContextRecords = 64;
// The visits after which a table full of contexts that were each used once
// and destroyed hands its oldest record on: a context counts as seen until
// the next one is met.
constexpr uint32_t kStaleVisits = kContextRecords - 1;
constexpr uint32_t kStaleMilliseconds = 10000;

struct ContextRecordTable {
  // The index of the record claimed last: the one-context path tries it
  // first and looks in the table only when it belongs to another context.
  // An index, not a pointer, so that the table starts all zero and stays
  // out of the DLL's file: a pointer, its one non-zero initializer, put the
  // whole table into the image as data.
  std::atomic<uint32_t> last;
  // The context of the last claim, found or not, the visits counted, and
  // the tick when the last visit began.
  std::atomic<HGLRC> lastContext;
  std::atomic<uint32_t> visits;
  std::atomic<DWORD> visitTick;
  // 1 while a caller binds a record to a new context: one at a time, so
  // that a context never gets two. One who finds it taken does not wait.
  std::atomic<uint32_t> binding;
  ContextRecord records[kContextRecords];
};

extern ContextRecordTable g_contextRecords;

// The backend's state with nothing built: no names, no locations, no entry
// points.
extern const ModernBackendState kBackendReset;

// Claims the record of `current` (non-null): the one claimed last when it
// is that context's, else from the table. With `bind`, a context without a
// record gets one (see above). Null when there is none, or when it is held
// by someone else right now.
ContextRecord *ClaimContextRecord(HGLRC current, bool bind);

// A record's word while a context owns it and nobody holds it.
inline uintptr_t Word(HGLRC context) { return reinterpret_cast<uintptr_t>(context); }

// Claims `record` when its word is `expected`: a context's Word (the record
// is that context's, unclaimed) or kFree.
inline bool TryClaim(ContextRecord &record, uintptr_t expected) {
  return record.word.compare_exchange_strong(expected, ContextRecord::kBusy);
}

// The record claimed last, which the one-context path tries first. Never
// null: it starts at a free record.
inline ContextRecord &LastContextRecord() {
  return g_contextRecords.records[g_contextRecords.last.load()];
}

// Gives a claimed record back to its context, or frees it when nothing is
// left in it (no backend built or failed, no probe buffer).
void ReleaseContextRecord(ContextRecord *record);

// The same for a record whose backend is ready, which is never empty: the
// batch path's release, one store.
inline void ReleaseReadyContextRecord(ContextRecord *record) {
  record->word.store(reinterpret_cast<uintptr_t>(record->readyContext.load(std::memory_order_relaxed)),
                     std::memory_order_release);
}

// True when the modern backend is ready in `current` (null: no context).
// No claim: reads one word per record, the record used last first.
bool BackendReadyInTable(HGLRC current);
inline bool BackendReadyIn(HGLRC current) {
  return current != nullptr && (LastContextRecord().readyContext.load() == current ||
                                BackendReadyInTable(current));
}

// At Shutdown, for the records of contexts not current here: a failed build
// is forgotten, so that it is tried again after the next Initialize, and a
// record left empty is freed. Sets that were built stay with their
// contexts, to be used again when those are next current. Records held by
// another caller right now are left as they are.
void ForgetFailedBuilds();

}  // namespace kv
