// The six exports called with records decoded from the input, each followed
// by the checks of what the call must and must not have done. A small model
// (initialized, counters, once-only lines, heartbeat claim, sink) follows
// the companion from call to call; the driver mirror says what the platform
// answered.
#pragma once

#include <stdint.h>

#include "driver_mirror.h"

class FuzzedDataProvider;

namespace kvfuzz {

struct ProfileSlotModel {
  bool valid;
  uintptr_t context;
  bool lacks;
  bool reported;
  uint32_t extensionBits;
};

struct CompanionModel {
  bool initialized = false;
  int sink = -1;
  uint32_t frames = 0;
  uint32_t lastHeartbeat = 0;
  uint32_t modernDraws = 0;
  uint32_t vertices = 0;
  uint32_t fallbacks = 0;
  bool contextObserved = false;
  bool capabilityLogged = false;
  bool overlayLogged = false;
  bool probeEnabledLogged = false;
  bool probeSkippedLogged = false;
  bool gpuDedicated = false;
  // The table of recent contexts' profiles, forgotten by Initialize and
  // Shutdown; the round-robin victim, which both keep; the core lines sent
  // since the table was last forgotten.
  ProfileSlotModel profileSlots[8] = {};
  uint32_t profileNextVictim = 0;
  uint32_t coreLinesSent = 0;
};

struct FuzzSession {
  DriverMirror driver;
  CompanionModel model;
};

void CallHandshake(FuzzedDataProvider &input, FuzzSession &session);
void CallInitialize(FuzzedDataProvider &input, FuzzSession &session);
void CallOnFrame(FuzzedDataProvider &input, FuzzSession &session);
// A run of frames with one record, long enough to reach heartbeats.
void CallOnFrameRun(FuzzedDataProvider &input, FuzzSession &session);
void CallQueryState(FuzzedDataProvider &input, FuzzSession &session);
void CallDrawBatch(FuzzedDataProvider &input, FuzzSession &session);
void CallShutdown(FuzzSession &session);

// After every call: the records' invariants and the counters against the model.
void CheckAfterEveryCall(const FuzzSession &session);

}  // namespace kvfuzz
