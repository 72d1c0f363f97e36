// Whether the context current on the calling thread is a core profile. There
// the attribute stack, fixed-function state and immediate mode that the
// badges and the batch bracket use are errors that change nothing, so such a
// context is left alone: batches are declined and badges skipped.
#pragma once

#include <stdint.h>

#include <atomic>

#include "platform/platform.h"

namespace kv {

// The last context asked about, by handle, and its answer. Shared by the
// frame and batch exports, so kept in atomics like the runtime's words.
struct ContextProfileState {
  std::atomic<HGLRC> context;
  std::atomic<uint8_t> core;
};

extern ContextProfileState g_contextProfile;

// True when `current` (non-null, the context current now) is a core profile.
// The profile is asked once per context, and the first core context met in
// an initialization, or after a switch to another context, is reported once.
bool IsCoreProfileContext(HGLRC current);

// Forgets the context asked about last: a new context may get its handle.
void ForgetContextProfile();

}  // namespace kv
