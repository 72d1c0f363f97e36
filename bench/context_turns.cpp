/*
 * Measures what the companion adds to a frame when the host uses one context and when it switches
 * between two. RunContextTurnsBench starts its own companion session, then has TimeFrames time
 * four cases, one or two contexts with or without the companion, in an order that shifts each
 * round. The host-alone cases give the baseline that is subtracted to get the companion's share.
 * The window's own context is current again once the rounds are over.
 */
#include "context_turns.h"

#include <vector>

#include <windows.h>
#include <GL/gl.h>

#include "batch_variants.h"
#include "clock.h"
#include "legacy_renderer.h"
#include "session.h"
#include "stats.h"

namespace bench {

namespace {

constexpr int kFramesPerSample = 200;
constexpr int kWarmupRounds = 2;

// Microseconds per frame over kFramesPerSample frames, each one finished;
// with the companion (OnFrame and DrawBatch), or the host alone (its legacy
// renderer draws the batch). False when the companion declined a batch.
bool TimeFrames(const hostkit::Companion &companion, const hostkit::GlWindow &window,
                const HGLRC (&contexts)[2], int contextCount, bool withCompanion,
                const KelvaneOpenGL_BatchInfo &batch, double *perFrame) {
  const KelvaneOpenGL_FrameInfo frame = hostkit::MakeFrameInfo(0);
  const double t0 = NowMicroseconds();
  for (int i = 0; i < kFramesPerSample; ++i) {
    // With one context the index stays 0, yet the call is still made each frame, so both cases pay
    // for it. A failed switch also ends the sample with false.
    if (!wglMakeCurrent(window.dc, contexts[i % contextCount])) return false;
    if (withCompanion) {
      companion.OnFrame(&frame);
      if (companion.DrawBatch(&batch) != 1) return false;
    } else {
      hostkit::LegacyDrawBatch(batch);
    }
    glFinish();
  }
  *perFrame = (NowMicroseconds() - t0) / kFramesPerSample;
  return true;
}

}  // namespace

bool RunContextTurnsBench(const hostkit::Companion &companion, const hostkit::GlWindow &window,
                          int rounds, FILE *csv) {
  hostkit::HostSettings settings;
  settings.DiagnosticOverlay = 1;
  settings.BackendProbeOverlay = 1;
  settings.RequireDedicatedGpuForBackendProbe = 0;
  // The first context belongs to the window and is only borrowed; the second is created here and
  // deleted below.
  const HGLRC contexts[2] = {window.context, wglCreateContext(window.dc)};
  if (contexts[1] == nullptr || !StartCompanion(companion, settings, 60)) return false;
  BatchFrame batches;
  BuildBatchFrame(&batches, 1, 6, false, 0, static_cast<unsigned>(window.width),
                  static_cast<unsigned>(window.height));

  printf("\n## Contexts taking turns: microseconds per frame (wglMakeCurrent, then OnFrame with "
         "both badges and one batch of 6 vertices, or the host's own renderer drawing the batch "
         "alone; glFinish), median [min..max] of %d alternated rounds of %d frames\n\n"
         "| contexts | companion | host alone | companion's share |\n|---|---|---|---:|\n",
         rounds, kFramesPerSample);
  // [contexts - 1][with companion]
  std::vector<double> samples[2][2];
  bool ok = true;
  for (int round = 0; ok && round < kWarmupRounds + rounds; ++round)
    for (int k = 0; ok && k < 4; ++k) {
      const int variant = (round + k) % 4;  // the order turns every round
      // Variants 0 and 1 use one context, 2 and 3 use two, and the even ones run the companion.
      // Round 1 starts at variant 1 and goes 1, 2, 3, 0.
      const int contextCount = 1 + variant / 2;
      const bool withCompanion = variant % 2 == 0;
      double perFrame = 0;
      ok = TimeFrames(companion, window, contexts, contextCount, withCompanion, batches.batches[0],
                      &perFrame);
      if (round >= kWarmupRounds) samples[contextCount - 1][withCompanion].push_back(perFrame);
    }
  wglMakeCurrent(window.dc, contexts[1]);
  companion.Shutdown();  // deletes the second context's set; the first goes with its window
  // The caller goes on to delete its texture, which needs the window's context current, and the
  // second context should not be current when it is deleted.
  wglMakeCurrent(window.dc, contexts[0]);
  wglDeleteContext(contexts[1]);
  if (!ok) {
    fprintf(stderr, "kelvane-bench: a batch was declined with contexts taking turns\n");
    return false;
  }
  double extra[2] = {};
  for (int c = 0; c < 2; ++c) {
    const Summary with = Summarize(samples[c][1]);
    const Summary alone = Summarize(samples[c][0]);
    // A difference of medians, not a median of differences: 120 with the companion and 95 alone
    // give a share of 25.
    extra[c] = with.median - alone.median;
    printf("| %s | %.2f [%.2f..%.2f] | %.2f [%.2f..%.2f] | %.2f |\n", c == 0 ? "one" : "two in turn",
           with.median, with.min, with.max, alone.median, alone.min, alone.max, extra[c]);
    if (csv != nullptr)
      fprintf(csv, "turns,%d,0,0,%.3f,%.3f,%.3f\n", c + 1, with.median, with.min, with.max);
  }
  // The first ratio includes the host's own cost of switching; the second compares only what the
  // companion adds, so 1 would mean that the second context costs it nothing extra.
  printf("\ntwo against one, per frame with the companion: %.3f; the companion's share: %.3f\n",
         Summarize(samples[1][1]).median / Summarize(samples[0][1]).median, extra[1] / extra[0]);
  return true;
}

}  // namespace bench
