// The companion's process-wide records seen from outside: their raw bytes
// before and after a call, to show that a refused call changed nothing (or
// only the words it is allowed to change), and the invariants every record
// keeps between calls.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <vector>

#include "base/runtime.h"
#include "gl/context_records.h"
#include "gl/gl_api.h"
#include "modern/backend.h"
#include "overlay/badges.h"
#include "settings/settings.h"

namespace kvfuzz {

// A span of bytes within the runtime record that a call may change.
struct RuntimeWord {
  size_t offset;
  size_t size;
};

RuntimeWord InitializedWord();
RuntimeWord FallbacksWord();
RuntimeWord SinkWord();
RuntimeWord SnapshotWords();

template <typename Record>
using BytesOf = std::array<uint8_t, sizeof(Record)>;

struct LibraryBytes {
  BytesOf<kv::CompanionRuntime> runtime;
  BytesOf<kv::CompanionSettings> settings;
  BytesOf<kv::ContextRecordTable> records;
  BytesOf<kv::LegacyBufferApi> legacyBuffers;
};

LibraryBytes CaptureLibrary();
// The settings alone, for a check that reads no other record.
BytesOf<kv::CompanionSettings> CaptureSettings();

// Records a call may change, beside the runtime words named to CheckUnchanged.
enum MayChange : unsigned {
  kNothingElse = 0,
  kRuntime = 1,   // the whole runtime record
  kSettings = 2,  // the settings
  kBackend = 4,   // the per-context records (backend sets, probe buffers)
  kProbe = 8,     // the same records and the legacy buffer entry points
};

// Aborts unless `after` equals `before`, apart from the given runtime words
// and the records named in mayChange.
void CheckUnchanged(const LibraryBytes &before, const LibraryBytes &after, const char *call,
                    unsigned mayChange = kNothingElse, std::vector<RuntimeWord> allowed = {});

// What the library keeps for one context: whether it has a record, whether
// the backend is ready there, and the record's set and probe buffer.
struct ContextView {
  bool bound;
  bool ready;
  kv::ModernBackendState backend;
  GLuint probeVbo;
};
ContextView ViewOf(HGLRC context);

// Ranges of the settings, the backend's flags and table, and the snapshot's
// texts: what holds between any two calls.
void CheckRecordInvariants();

}  // namespace kvfuzz
