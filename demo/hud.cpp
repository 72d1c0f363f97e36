/*
 * Builds one frame of the HUD as a few batches over a single vertex array. Shape and text calls
 * append vertices, and each Close turns what was appended since the last closed batch into a new
 * one. A batch carries one texture and one textured flag, so shapes that differ in these need a
 * Close between them. Batches point into the Hud's own array, so they hold good only while that
 * Hud stays in place and until the next BuildHud on it.
 */
#include "hud.h"

#include <stdio.h>
#include <string.h>

#include "font.h"

namespace demo {

namespace {

struct Rgba {
  uint8_t r, g, b, a;
};

// Collects vertices into the HUD's shared array and closes them into batches.
class BatchBuilder {
 public:
  BatchBuilder(Hud *hud, uint32_t width, uint32_t height)
      : hud_(hud), width_(width), height_(height) {}

  void Rect(float x0, float y0, float x1, float y1, Rgba top, Rgba bottom) {
    // The first two corners form the top edge, so giving them one colour makes the gradient run
    // downwards.
    Quad(x0, y0, x1, y1, 0, 0, 0, 0, top, top, bottom, bottom);
  }
  void HorizontalGradient(float x0, float y0, float x1, float y1, Rgba left, Rgba right) {
    // Corners 0 and 3 are the left edge, hence left, right, right, left.
    Quad(x0, y0, x1, y1, 0, 0, 0, 0, left, right, right, left);
  }
  void TexturedRect(float x0, float y0, float x1, float y1, float uMax, float vMax, Rgba tint) {
    Quad(x0, y0, x1, y1, 0, 0, uMax, vMax, tint, tint, tint, tint);
  }
  void Text(const char *text, float x, float y, float scale, Rgba colour) {
    const uint8_t rgba[4] = {colour.r, colour.g, colour.b, colour.a};
    // AppendText gets only the room that is left, and its return value moves the count on, so the
    // next shape starts right behind the last glyph.
    hud_->vertexCount += AppendText(hud_->vertices + hud_->vertexCount,
                                    kHudMaxVertices - hud_->vertexCount, text, x, y, scale, rgba);
  }

  // Closes the vertices added since the last call into one batch.
  void Close(bool textured, uint32_t texture) {
    const int count = hud_->vertexCount - first_;
    // With nothing added there is no batch, so an empty one never takes up a slot.
    if (count == 0 || hud_->batchCount == kHudMaxBatches) return;
    KelvaneOpenGL_BatchInfo &b = hud_->batches[hud_->batchCount++];
    memset(&b, 0, sizeof b);
    b.size = sizeof b;
    b.version = kAbiVersion;
    b.flags = textured ? kBatchTextured : 0u;
    b.texture = texture;
    b.viewportWidth = width_;
    b.viewportHeight = height_;
    b.vertexCount = static_cast<uint32_t>(count);
    // The batch refers to the vertices without copying them.
    b.vertexData = hud_->vertices + first_;
    first_ = hud_->vertexCount;
  }

 private:
  // Corners in the order top-left, top-right, bottom-right, bottom-left.
  void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
            Rgba c0, Rgba c1, Rgba c2, Rgba c3) {
    // A quad is dropped whole when its six vertices no longer fit, so a triangle is never left
    // half written.
    if (hud_->vertexCount + 6 > kHudMaxVertices) return;
    const BatchVertex corners[4] = {
        {x0, y0, u0, v0, {c0.r, c0.g, c0.b, c0.a}},
        {x1, y0, u1, v0, {c1.r, c1.g, c1.b, c1.a}},
        {x1, y1, u1, v1, {c2.r, c2.g, c2.b, c2.a}},
        {x0, y1, u0, v1, {c3.r, c3.g, c3.b, c3.a}},
    };
    // Two triangles that share the diagonal from corner 0 to corner 2.
    static const int kOrder[6] = {0, 1, 2, 0, 2, 3};
    for (int i : kOrder) hud_->vertices[hud_->vertexCount++] = corners[i];
  }

  Hud *hud_;
  uint32_t width_, height_;
  int first_ = 0;
};

}  // namespace

void BuildHud(Hud *hud, int frame, uint32_t width, uint32_t height, uint32_t fontTexture,
              uint32_t floorTexture) {
  hud->batchCount = 0;
  hud->vertexCount = 0;
  BatchBuilder b(hud, width, height);
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);

  // Panels: translucent backgrounds with a lighter top edge.
  b.Rect(w - 228, 12, w - 12, 112, {20, 26, 40, 190}, {8, 10, 18, 220});
  b.Rect(w - 228, 12, w - 12, 14, {140, 170, 230, 230}, {140, 170, 230, 230});
  b.Rect(12, h - 60, w - 12, h - 12, {0, 0, 0, 150}, {0, 0, 0, 200});
  b.Close(false, 0);

  // Bars: health, energy and a progress bar that follows the frame number.
  const float progress = static_cast<float>(frame % 240) / 239.0f;
  b.Rect(w - 216, 44, w - 24, 56, {40, 10, 10, 255}, {40, 10, 10, 255});
  // The track is 192 pixels wide, so 0.72 fills about 138 of them.
  b.HorizontalGradient(w - 216, 44, w - 216 + 192 * 0.72f, 56, {200, 30, 30, 255}, {255, 90, 60, 255});
  b.Rect(w - 216, 70, w - 24, 82, {10, 20, 45, 255}, {10, 20, 45, 255});
  b.HorizontalGradient(w - 216, 70, w - 216 + 192 * 0.45f, 82, {40, 90, 230, 255}, {90, 190, 255, 255});
  b.Rect(24, h - 30, w - 24, h - 22, {50, 50, 50, 255}, {50, 50, 50, 255});
  // At width 640 the track has 592 pixels; frame 60 gives 60/239, a bar of about 149 pixels. Frame
  // 239 fills it and frame 240 starts again at zero.
  b.HorizontalGradient(24, h - 30, 24 + (w - 48) * progress, h - 22, {80, 200, 90, 255},
                       {200, 240, 90, 255});
  b.Close(false, 0);

  // A textured minimap-like tile, tinted by its vertex colours.
  b.TexturedRect(w - 92, h - 150, w - 12, h - 70, 2.0f, 2.0f, {150, 220, 255, 230});
  // Texture coordinates up to 2 show the pattern twice each way, which relies on the GL_REPEAT
  // wrap mode set in CreateScene.
  b.Close(true, floorTexture);

  // Text from the demo's own font atlas, modulated by vertex colour.
  char frameText[32];
  snprintf(frameText, sizeof frameText, "FRAME %d", frame);
  b.Text("KELVANE OVERLAY", w - 216, 22, 2.0f, {235, 240, 255, 255});
  b.Text("HP", w - 216, 58, 1.0f, {255, 160, 150, 255});
  b.Text("EN", w - 216, 84, 1.0f, {150, 200, 255, 255});
  b.Text(frameText, 24, h - 52, 2.0f, {255, 230, 120, 255});
  b.Close(true, fontTexture);
}

}  // namespace demo
