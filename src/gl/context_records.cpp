// The table of per-context records: the search on a change of context, the
// choice of a record for a new context, the visit count that ages the
// records, and the release of a claim.
#include "gl/context_records.h"

namespace kv {

const ModernBackendState kBackendReset = {0, 0, 0, 0, -1, -1, -1, 0, ModernGlApi{}, nullptr, 0};

// `last` starts at a free record, which no claim of a context matches.
ContextRecordTable g_contextRecords;

namespace {

ContextRecord *Find(HGLRC current) {
  for (ContextRecord &record : g_contextRecords.records)
    if (record.context.load() == current) return &record;
  return nullptr;
}

void MarkSeen(ContextRecord &record, uint32_t visits, DWORD tick) {
  record.seenAtVisit.store(visits);
  record.seenAtTick.store(static_cast<uint32_t>(tick));
}

// A free record, else the one unseen longest once it is stale enough;
// claimed. Null when every record is in use by a context seen lately (or
// held right now).
ContextRecord *ClaimRecordForNewContext(uint32_t visits, DWORD tick) {
  for (ContextRecord &record : g_contextRecords.records)
    if (record.word.load() == ContextRecord::kFree && TryClaim(record, ContextRecord::kFree))
      return &record;
  ContextRecord *oldest = nullptr;
  uint32_t oldestAge = 0;
  for (ContextRecord &record : g_contextRecords.records) {
    const uint32_t age = visits - record.seenAtVisit.load();
    const uint32_t idle = static_cast<uint32_t>(tick) - record.seenAtTick.load();
    if (age >= kStaleVisits && idle >= kStaleMilliseconds && age > oldestAge) {
      oldest = &record;
      oldestAge = age;
    }
  }
  if (oldest == nullptr) return nullptr;
  const HGLRC owner = oldest->context.load();
  if (owner == nullptr || !TryClaim(*oldest, Word(owner))) return nullptr;
  // Its context is taken as destroyed: its objects went with it (the
  // binder resets the record).
  oldest->readyContext.store(nullptr);
  return oldest;
}

// Binds a record to `current`, one caller at a time; null when none is
// free or stale, or another caller is binding right now.
ContextRecord *Bind(HGLRC current, uint32_t visits, DWORD tick) {
  uint32_t idle = 0;
  if (!g_contextRecords.binding.compare_exchange_strong(idle, 1)) return nullptr;
  ContextRecord *record = nullptr;
  // Looked for again under the flag: a caller that bound it meanwhile wins.
  if (Find(current) == nullptr) {
    record = ClaimRecordForNewContext(visits, tick);
    if (record != nullptr) {
      record->backend = kBackendReset;
      record->probeVbo = 0;
      record->probeLabelled = 0;
      record->context.store(current);
    }
  }
  g_contextRecords.binding.store(0);
  return record;
}

bool IsEmpty(const ContextRecord &record) {
  return record.readyContext.load() == nullptr && record.backend.failed == 0 &&
         record.probeVbo == 0;
}

}  // namespace

ContextRecord *ClaimContextRecord(HGLRC current, bool bind) {
  ContextRecord &last = LastContextRecord();
  if (TryClaim(last, Word(current))) return &last;

  // Another context than the last call's: one visit more, and the record
  // used until now counts as seen at it, however long it stayed current.
  // The clock is read once per visit.
  uint32_t visits = g_contextRecords.visits.load();
  DWORD tick = g_contextRecords.visitTick.load();
  if (g_contextRecords.lastContext.exchange(current) != current) {
    tick = GetTickCount();
    g_contextRecords.visitTick.store(tick);
    visits = g_contextRecords.visits.fetch_add(1) + 1;
    MarkSeen(LastContextRecord(), visits, tick);
  }

  ContextRecord *record = Find(current);
  if (record != nullptr) {
    if (!TryClaim(*record, Word(current))) return nullptr;
  } else {
    if (!bind) return nullptr;
    record = Bind(current, visits, tick);
    if (record == nullptr) return nullptr;
  }
  MarkSeen(*record, visits, tick);
  g_contextRecords.last.store(static_cast<uint32_t>(record - g_contextRecords.records));
  return record;
}

void ReleaseContextRecord(ContextRecord *record) {
  if (IsEmpty(*record)) {
    record->context.store(nullptr);
    record->word.store(ContextRecord::kFree);
  } else {
    record->word.store(Word(record->context.load()));
  }
}

bool BackendReadyInTable(HGLRC current) {
  for (const ContextRecord &record : g_contextRecords.records)
    if (record.readyContext.load() == current) return true;
  return false;
}

void ForgetFailedBuilds() {
  for (ContextRecord &record : g_contextRecords.records) {
    const HGLRC owner = record.context.load();
    if (owner == nullptr || !TryClaim(record, Word(owner))) continue;
    if (record.backend.failed != 0) record.backend = kBackendReset;
    ReleaseContextRecord(&record);
  }
}

}  // namespace kv
