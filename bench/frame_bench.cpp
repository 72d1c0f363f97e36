#include "frame_bench.h"

#include <vector>

#include <windows.h>
#include <GL/gl.h>

#include "clock.h"
#include "session.h"
#include "stats.h"

namespace bench {

namespace {

constexpr double kFrameBudgetUs = 1e6 / 60.0;

}  // namespace

bool RunFrameBench(const hostkit::Companion &companion, const FrameConfig &config,
                   double seconds, FILE *csv) {
  hostkit::HostSettings settings;
  settings.DiagnosticOverlay = config.diagnosticBadge ? 1 : 0;
  settings.BackendProbeOverlay = config.probeBadge ? 1 : 0;
  settings.ModernBackendMaxVertices = 131072;
  // The companion's throttle starts at Initialize's tick: its next read is
  // due 1000 ms later, and 1000 ms after every read. Following the same rule
  // tells which calls re-read the file. The tick is the one before
  // Initialize, whose own read of a just-written file takes milliseconds:
  // counted from after it, the re-reads fell among the ordinary calls.
  unsigned long initTick = 0;
  if (!StartCompanion(companion, settings, config.freshlyWritten ? 0 : 60, &initTick))
    return false;
  DWORD nextRead = static_cast<DWORD>(initTick) + 1000;

  const KelvaneOpenGL_FrameInfo frame = hostkit::MakeFrameInfo(0);
  for (int i = 0; i < 50; ++i) companion.OnFrame(&frame);  // first-frame work, warm caches
  glFinish();

  std::vector<double> ordinary, rereads;
  ordinary.reserve(1 << 20);
  const double end = NowMicroseconds() + seconds * 1e6;
  while (NowMicroseconds() < end) {
    const DWORD tick = GetTickCount();
    const bool reread = static_cast<int32_t>(tick - nextRead) >= 0;
    if (reread) nextRead = tick + 1000;
    const double t0 = NowMicroseconds();
    companion.OnFrame(&frame);
    const double t1 = NowMicroseconds();
    (reread ? rereads : ordinary).push_back(t1 - t0);
    if (config.diagnosticBadge || config.probeBadge) glFinish();  // keep the GL queue short
  }
  companion.Shutdown();

  const Summary o = Summarize(ordinary);
  const Summary r = Summarize(rereads);
  printf("| %-29s | %8.2f | %8.2f | %9.2f | %6.3f %% | %6zu | %10.1f | %10.1f |\n", config.name,
         o.median, o.min, o.max, 100.0 * o.median / kFrameBudgetUs, rereads.size(), r.median,
         r.median - o.median);
  if (csv != nullptr)
    fprintf(csv, "frame,%s,%.3f,%.3f,%.3f,%zu,%.3f\n", config.name, o.median, o.min, o.max,
            rereads.size(), r.median);
  return true;
}

}  // namespace bench
