// A tiny 5x7 bitmap font baked into a texture atlas by the demo itself, and
// the textured-quad geometry for a line of text.
#pragma once

#include <stdint.h>

#include "KelvaneOpenGL.h"

namespace demo {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kAtlasCellWidth = 6;
constexpr int kAtlasCellHeight = 8;
constexpr int kAtlasColumns = 16;
constexpr int kAtlasWidth = 128;  // power of two for old drivers
constexpr int kAtlasHeight = 32;

// RGBA8 pixels of the atlas: white glyph pixels, transparent elsewhere.
void BuildFontAtlas(uint8_t (&pixels)[kAtlasHeight][kAtlasWidth][4]);

// Appends two triangles per visible character of `text` at (x, y) in pixels,
// each glyph pixel drawn `scale` pixels wide. Returns the vertices written
// (at most `capacity`).
int AppendText(BatchVertex *out, int capacity, const char *text, float x, float y, float scale,
               const uint8_t rgba[4]);

}  // namespace demo
