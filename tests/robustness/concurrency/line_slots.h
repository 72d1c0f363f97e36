// A log sink that several threads may call at once without a lock: each line
// is copied into its own slot, claimed with a relaxed fetch-and-add, so the
// sink itself adds no ordering between the threads (ThreadSanitizer should
// see only what the companion synchronises). Read the slots after joining.
#pragma once

#include <stddef.h>

#include <atomic>
#include <string>
#include <vector>

#include "KelvaneOpenGL.h"

namespace kvtest {

class LineSlots {
 public:
  static constexpr size_t kCapacity = 8192;
  static constexpr size_t kLineBytes = 640;  // the largest line buffer

  static void KELVANE_CALL Sink(const char *line);
  static void Clear();
  // The lines received, in the order their slots were claimed; more lines
  // than slots fail the test that reads them.
  static std::vector<std::string> Lines();
  static size_t Received();
  // KelvaneOpenGL_Initialize with this sink; answers its result.
  static int32_t InitializeLibrary();
};

}  // namespace kvtest
