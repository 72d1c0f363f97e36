// libFuzzer target: the companion's six exports against the stand-in
// platform. Each input is decoded into up to 256 steps; a step is an export
// call with a record built from the input (or a run of frames with one
// record), or a change of what the driver, the settings file, the clock or
// the executable path answer. Every call is followed by the checks in
// export_calls.h; every input starts from the state at library load.
#include <fuzzer/FuzzedDataProvider.h>
#include <stddef.h>
#include <stdint.h>

#include "driver_mirror.h"
#include "export_calls.h"
#include "library_records.h"
#include "line_sink.h"
#include "standin_control.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace kvfuzz;
  FuzzedDataProvider input(data, size);
  // Kept from input to input for the storage of its maps and strings; each
  // input leaves the driver as it found it (below) and starts a new model.
  static FuzzSession session = [] {
    FuzzSession first;
    ResetDriver(first.driver);
    return first;
  }();
  session.model = CompanionModel{};
  kvtest::ResetLibraryRecords();
  TakeLines();

  for (int step = 0; step < 256 && input.remaining_bytes() > 0; ++step) {
    standin::ClearCalls();
    switch (input.ConsumeIntegralInRange(0, 9)) {
      case 0: CallHandshake(input, session); break;
      case 1: CallInitialize(input, session); break;
      case 2: CallOnFrame(input, session); break;
      case 3: CallOnFrameRun(input, session); break;
      case 4: CallQueryState(input, session); break;
      case 5: CallDrawBatch(input, session); break;
      case 6: CallShutdown(session); break;
      default: ChangeDriver(input, session.driver); break;
    }
    CheckAfterEveryCall(session);
  }
  // Leave the stand-in and the mirror as the next input finds them, so that
  // every input frees what it allocated: libFuzzer runs an input a second
  // time, looking for a leak, whenever it ends with more allocations than
  // frees.
  ResetDriver(session.driver);
  return 0;
}
