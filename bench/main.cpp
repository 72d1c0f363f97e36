// kelvane-bench: what the companion costs the host, per batch and per frame,
// measured on the machine's real OpenGL driver.
//
// Per batch, four variants draw the same frames of batches, alternated
// round by round after a warm-up: the companion (KelvaneOpenGL_DrawBatch),
// the host's legacy immediate mode, the floor (the same shader program with
// everything bound once per frame: one glBufferSubData and one glDrawArrays
// per batch), and a full glBufferData re-upload per batch. Each sample is the
// wall time of a frame of batches up to and including glFinish, divided by
// the batches in it. Per frame, KelvaneOpenGL_OnFrame is timed call by call.
// Last, frames of a host whose two contexts take turns against one context.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include <windows.h>
#include <GL/gl.h>

#include "batch_variants.h"
#include "clock.h"
#include "companion.h"
#include "context_turns.h"
#include "frame_bench.h"
#include "gl_window.h"
#include "session.h"
#include "stats.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Multiples of 3, so that no triangle is split between batches. The largest size also sets the
// buffer size passed to InitFloor in main.
constexpr int kBatchSizes[] = {6, 60, 600, 6000, 30000};
constexpr int kVerticesPerFrame = 60000;

// Makes an opaque 8 by 8 checkerboard, 255 where x + y is odd and 90 elsewhere. The caller owns
// the texture.
GLuint MakeTexture() {
  GLubyte pixels[8][8][4];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const GLubyte v = ((x + y) & 1) ? 255 : 90;
      pixels[y][x][0] = pixels[y][x][1] = pixels[y][x][2] = v;
      pixels[y][x][3] = 255;
    }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The default minifying filter expects mipmaps; with only level 0 uploaded the texture would be
  // incomplete and could not be sampled properly.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

// Expects InitFloor and a started companion, as all four variants draw here. The first declined
// batch ends the whole table, and the caller then skips the later benchmarks.
bool RunBatchBench(const hostkit::Companion &companion, int rounds, GLuint texture, FILE *csv) {
  printf("\n## Per batch: microseconds per batch (median [min..max] of %d alternated rounds)\n\n",
         rounds);
  printf("| vertices | tex | batches/frame | companion | legacy | floor | reupload | "
         "companion/floor | legacy/companion |\n");
  printf("|---:|:-:|---:|---|---|---|---|---:|---:|\n");
  bench::BatchFrame frame;
  for (bool textured : {false, true})
    for (int size : kBatchSizes) {
      // Aims at 60000 vertices per frame but keeps between 4 and 1000 batches. Size 6 would give
      // 10000 batches and is cut to 1000, size 600 gives 100, and size 30000 would give 2 and is
      // raised to 4, which makes 120000 vertices.
      const int count = std::min(1000, std::max(4, kVerticesPerFrame / size));
      bench::BuildBatchFrame(&frame, count, size, textured, texture, kWidth, kHeight);
      std::vector<double> samples[bench::kVariantCount];
      constexpr int kWarmup = 3;
      for (int round = 0; round < kWarmup + rounds; ++round)
        for (int k = 0; k < bench::kVariantCount; ++k) {
          // Rotate the order each round so no variant always follows another.
          const auto v = static_cast<bench::Variant>((round + k) % bench::kVariantCount);
          glClear(GL_COLOR_BUFFER_BIT);
          // Waits for the clear and all earlier work to finish, so that the sample holds only this
          // variant's batches.
          glFinish();
          const double t0 = bench::NowMicroseconds();
          if (!bench::DrawFrame(v, companion, frame)) {
            fprintf(stderr, "kelvane-bench: the companion declined a batch of %d vertices\n", size);
            return false;
          }
          glFinish();
          const double t1 = bench::NowMicroseconds();
          // Dividing by the batch count turns a frame time into a batch time: 500 microseconds
          // over 100 batches is 5. Warm-up rounds are drawn but not kept.
          if (round >= kWarmup) samples[v].push_back((t1 - t0) / count);
        }
      bench::Summary s[bench::kVariantCount];
      for (int v = 0; v < bench::kVariantCount; ++v) s[v] = bench::Summarize(samples[v]);
      printf("| %d | %s | %d |", size, textured ? "yes" : "no", count);
      for (const bench::Summary &x : s) printf(" %.2f [%.2f..%.2f] |", x.median, x.min, x.max);
      // Above 1, the first ratio is the companion's overhead over the floor, and the second says
      // how many times slower legacy drawing is.
      printf(" %.3f | %.2f |\n", s[bench::kCompanion].median / s[bench::kFloor].median,
             s[bench::kLegacy].median / s[bench::kCompanion].median);
      if (csv != nullptr)
        for (int v = 0; v < bench::kVariantCount; ++v)
          fprintf(csv, "batch,%s,%d,%d,%.3f,%.3f,%.3f\n", bench::kVariantNames[v], textured ? 1 : 0,
                  size, s[v].median, s[v].min, s[v].max);
    }
  return true;
}

// Time per batch of the floor with the bracket added layer by layer, for
// small batches where the bracket dominates.
bool RunBracketBench(int rounds, GLuint texture, FILE *csv) {
  printf("\n## Where the per-batch bracket goes: microseconds per batch, median of %d rounds\n\n",
         rounds);
  printf("| step | 6 vertices | 60 vertices | 600 vertices |\n|---|---:|---:|---:|\n");
  constexpr int kSizes[] = {6, 60, 600};
  // First index the step, second the position in kSizes.
  double medians[bench::kStepCount][3] = {};
  bench::BatchFrame frame;
  for (int i = 0; i < 3; ++i) {
    // Sizes 6 and 60 both give 1000 batches and size 600 gives 100. Being small, they need no
    // lower bound.
    const int count = std::min(1000, kVerticesPerFrame / kSizes[i]);
    bench::BuildBatchFrame(&frame, count, kSizes[i], false, texture, kWidth, kHeight);
    std::vector<double> samples[bench::kStepCount];
    for (int round = 0; round < 3 + rounds; ++round)
      for (int k = 0; k < bench::kStepCount; ++k) {
        const auto step = static_cast<bench::BracketStep>((round + k) % bench::kStepCount);
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
        const double t0 = bench::NowMicroseconds();
        bench::DrawBracketFrame(step, frame);
        glFinish();
        // The clock is read after glFinish, so the time covers the drawing itself and not just the
        // queuing of commands.
        if (round >= 3) samples[step].push_back((bench::NowMicroseconds() - t0) / count);
      }
    for (int k = 0; k < bench::kStepCount; ++k) medians[k][i] = bench::Summarize(samples[k]).median;
  }
  for (int k = 0; k < bench::kStepCount; ++k) {
    printf("| %s | %.2f | %.2f | %.2f |\n", bench::kBracketStepNames[k], medians[k][0],
           medians[k][1], medians[k][2]);
    // One row per step: the size column stays at 6, and the last three columns hold the medians
    // for 6, 60 and 600 vertices, not the median, min and max of the other rows.
    if (csv != nullptr)
      fprintf(csv, "bracket,%d,0,6,%.3f,%.3f,%.3f\n", k, medians[k][0], medians[k][1], medians[k][2]);
  }
  return true;
}

}  // namespace

// Exit codes: 1 for bad arguments, 2 when the companion does not load, 3 when the window cannot be
// made, 4 when setup or a benchmark fails. The table goes to stdout and errors to stderr.
int main(int argc, char **argv) {
  int rounds = 15;
  double frameSeconds = 2.5;
  const char *csvPath = nullptr;
  bool turnsOnly = false;
  for (int i = 1; i < argc; ++i) {
    // An option that takes a value but comes last fails the i + 1 test and falls through to the
    // usage text.
    if (strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = atoi(argv[++i]);
    else if (strcmp(argv[i], "--turns-only") == 0) turnsOnly = true;
    else if (strcmp(argv[i], "--frame-seconds") == 0 && i + 1 < argc) frameSeconds = atof(argv[++i]);
    else if (strcmp(argv[i], "--csv") == 0 && i + 1 < argc) csvPath = argv[++i];
    else {
      printf("usage: kelvane-bench [--rounds N] [--frame-seconds S] [--csv FILE] [--turns-only]\n");
      return 1;
    }
  }
  // Without buffering, each row shows as soon as it is measured, even if a later step crashes.
  setvbuf(stdout, nullptr, _IONBF, 0);
  char error[512];
  hostkit::Companion companion;
  if (!hostkit::LoadCompanion(L"KelvaneOpenGL.dll", &companion, error, sizeof error)) {
    fprintf(stderr, "kelvane-bench: %s\n", error);
    return 2;
  }
  hostkit::GlWindow window;
  if (!hostkit::CreateGlWindow(L"kelvane-bench", kWidth, kHeight, false, &window, error,
                               sizeof error)) {
    fprintf(stderr, "kelvane-bench: %s\n", error);
    return 3;
  }
  printf("# kelvane-bench\n\nrenderer: %s | %s | %s\n", glGetString(GL_VENDOR),
         glGetString(GL_RENDERER), glGetString(GL_VERSION));
  // Stays null without --csv or when the file cannot be opened; the benchmarks test for that and
  // then only print.
  FILE *csv = csvPath != nullptr ? fopen(csvPath, "w") : nullptr;
  if (csv != nullptr) fprintf(csv, "kind,variant,textured_or_rereads,size_or_reread_us,median,min,max\n");

  const GLuint texture = MakeTexture();
  hostkit::HostSettings settings;
  settings.ModernBackendMaxVertices = 131072;  // room for the largest batches
  // With --turns-only neither call is made, as RunContextTurnsBench starts the companion itself
  // and does not use the floor. Otherwise the floor gets 30000 * 20 = 600000 bytes, enough for the
  // largest batch at 20 bytes a vertex.
  bool ok = turnsOnly ||
            (bench::InitFloor(30000 * 20) && bench::StartCompanion(companion, settings, 0));
  if (!ok) fprintf(stderr, "kelvane-bench: cannot set up the GL 3.3 path on this context\n");
  if (!turnsOnly) {
    ok = ok && RunBatchBench(companion, rounds, texture, csv);
    ok = ok && RunBracketBench(rounds, texture, csv);
    // Ends this session before the later benchmarks, each of which starts the companion again with
    // its own settings.
    companion.Shutdown();
    bench::ReleaseFloor();
  }

  if (ok && !turnsOnly) {
    printf("\n## Per frame: KelvaneOpenGL_OnFrame, microseconds per call\n\n");
    printf("| configuration | median | min | max | of 60 Hz | re-reads | re-read median | "
           "re-read extra |\n|---|---:|---:|---:|---:|---:|---:|---:|\n");
    const bench::FrameConfig configs[] = {{"badges off", false, false, false},
                                          {"diagnostic badge", true, false, false},
                                          {"probe badge", false, true, false},
                                          {"badges off, file just written", false, false, true}};
    // After a failure the loop still steps through the remaining configurations, but the && keeps
    // them from running.
    for (const bench::FrameConfig &config : configs)
      ok = ok && bench::RunFrameBench(companion, config, frameSeconds, csv);
  }
  // Runs in both modes, and last, once the sessions of the other benchmarks have been shut down.
  ok = ok && bench::RunContextTurnsBench(companion, window, rounds, csv);
  if (csv != nullptr) fclose(csv);
  // The texture goes while its context still exists, then the window, and the library is unloaded
  // after its last use.
  glDeleteTextures(1, &texture);
  hostkit::DestroyGlWindow(&window);
  hostkit::UnloadCompanion(&companion);
  return ok ? 0 : 4;
}
