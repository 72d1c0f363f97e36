// The four ways of drawing a frame of overlay batches that the benchmark
// compares: the companion, the host's legacy immediate mode, the floor (the
// same program with everything bound once per frame), and a full re-upload
// per batch.
#pragma once

#include <vector>

#include "KelvaneOpenGL.h"
#include "companion.h"

namespace bench {

struct BatchFrame {
  std::vector<KelvaneOpenGL_BatchInfo> batches;
  std::vector<BatchVertex> vertices;
};

// `count` batches of `verticesPerBatch` vertices: tiny triangles spread over
// the viewport, so that the CPU side rather than filling pixels dominates.
void BuildBatchFrame(BatchFrame *frame, int count, int verticesPerBatch, bool textured,
                     unsigned texture, unsigned width, unsigned height);

enum Variant { kCompanion, kLegacy, kFloor, kReupload, kVariantCount };
extern const char *const kVariantNames[kVariantCount];

// Compiles the floor's program from the companion's own shader texts and
// makes its vertex array and buffer; false when the context cannot.
bool InitFloor(unsigned maxBatchBytes);
void ReleaseFloor();

// Draws every batch of `frame` with `variant`; the caller times it with a
// glFinish. Answers false if the companion declined a batch.
bool DrawFrame(Variant variant, const hostkit::Companion &companion, const BatchFrame &frame);

// The floor with the companion's per-batch bracket added one layer at a time,
// to show what each layer costs: binding its program, vertex array and buffer
// and the host's back; then the four state queries; then the attribute push
// and pop; then the rest (active unit, blend and enables, uniforms, texture).
enum BracketStep { kStepFloor, kStepRebind, kStepQueries, kStepAttribs, kStepFull, kStepCount };
extern const char *const kBracketStepNames[kStepCount];
void DrawBracketFrame(BracketStep step, const BatchFrame &frame);

}  // namespace bench
