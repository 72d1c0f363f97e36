/*
 * Writes load-time values straight into the companion's globals, so a test needs no Shutdown
 * before it. Probe buffer names and backend sets are overwritten here, not deleted through OpenGL.
 * A field added to one of these records needs its own line here, except in those assigned or
 * zeroed whole, or its value carries over into the next test.
 */
#include "library_records.h"

#include <string.h>

#include <initializer_list>

#include "base/context_profile.h"
#include "base/runtime.h"
#include "gl/context_records.h"
#include "gl/debug_annotations.h"
#include "gl/gl_api.h"
#include "modern/backend.h"
#include "observer/observer.h"
#include "overlay/badges.h"
#include "settings/settings.h"

namespace kvtest {

void ResetLibraryRecords() {
  kv::CompanionRuntime &rt = kv::g_runtime;
  rt.initialized.store(0);
  rt.hostLogFn = nullptr;
  rt.frames.store(0);
  rt.lastHeartbeatFrame.store(0);
  rt.modernDraws.store(0);
  rt.vertices.store(0);
  rt.fallbacks.store(0);
  for (kv::LogOnceLatch *latch :
       {&rt.contextObserved, &rt.capabilityLogged, &rt.overlayEnabled, &rt.probeEnabled,
        &rt.probeSkipped})
    latch->Reset();
  rt.gpuDedicated = false;
  memset(&rt.snapshot, 0, sizeof rt.snapshot);

  kv::g_settings = kv::kSettingsAtLoad;
  kv::g_legacyBuffers = {};
  kv::ContextRecordTable &records = kv::g_contextRecords;
  records.last.store(0);
  records.lastContext.store(nullptr);
  records.visits.store(0);
  records.visitTick.store(0);
  records.binding.store(0);
  for (kv::ContextRecord &record : records.records) {
    record.word.store(kv::ContextRecord::kFree);
    record.context.store(nullptr);
    record.readyContext.store(nullptr);
    record.seenAtVisit.store(0);
    record.seenAtTick.store(0);
    record.backend = kv::kBackendReset;
    record.probeVbo = 0;
    record.probeLabelled = 0;
  }
  kv::ForgetDebugAnnotations();
  kv::ContextProfileTable &profiles = kv::g_contextProfiles;
  profiles.epoch.store(0);
  profiles.nextVictim.store(0);
  profiles.linesSent.store(0);
  profiles.recording.store(0);
  for (kv::ContextProfileSlot &slot : profiles.slots) {
    slot.word.store(0);
    slot.context.store(nullptr);
    slot.extensionBits.store(0);
  }
  // Clearing the flag is enough: the copied text and mask may stay, since the next call walks the
  // string again.
  kv::g_keptExtensionBits.kept = false;
}

}  // namespace kvtest
