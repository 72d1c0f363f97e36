/*
 * Captures the current context's back buffer as an opaque top-down image, measures how far two
 * images differ and saves them as PNG. AllocateImage comes first, since ReadFrame and DiffImages
 * fill pixels that must already exist.
 */
#include "image.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>
#include <GL/gl.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace hostkit {

bool AllocateImage(Image *image, int width, int height) {
  image->width = width;
  image->height = height;
  image->pixels = static_cast<uint8_t *>(calloc(static_cast<size_t>(width) * height, 4));
  return image->pixels != nullptr;
}

void FreeImage(Image *image) {
  // Clearing the struct afterwards makes a second call harmless, as free accepts null.
  free(image->pixels);
  *image = Image{};
}

void ReadFrame(Image *image) {
  const size_t rowBytes = static_cast<size_t>(image->width) * 4;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, image->width, image->height, GL_RGBA, GL_UNSIGNED_BYTE, image->pixels);
  // GL's first row is the bottom one.
  uint8_t *row = static_cast<uint8_t *>(malloc(rowBytes));
  // Swaps rows from both ends inwards: with height 5, rows 0 and 4 trade places, then 1 and 3, and
  // row 2 stays.
  for (int y = 0; y < image->height / 2; ++y) {
    uint8_t *top = image->pixels + y * rowBytes;
    uint8_t *bottom = image->pixels + (image->height - 1 - y) * rowBytes;
    memcpy(row, top, rowBytes);
    memcpy(top, bottom, rowBytes);
    memcpy(bottom, row, rowBytes);
  }
  free(row);
  for (size_t i = 3; i < rowBytes * image->height; i += 4) image->pixels[i] = 255;
}

bool WritePng(const char *path, const Image &image) {
  return stbi_write_png(path, image.width, image.height, 4, image.pixels, image.width * 4) != 0;
}

// The loop runs over a's size alone, so b and diff must be at least as large. With gain 10, values
// 100 and 70 store 255 (300 clamped) and count as 30.
int DiffImages(const Image &a, const Image &b, Image *diff, int gain) {
  int largest = 0;
  const size_t bytes = static_cast<size_t>(a.width) * a.height * 4;
  for (size_t i = 0; i < bytes; ++i) {
    if (i % 4 == 3) {
      diff->pixels[i] = 255;
      continue;
    }
    const int d = abs(static_cast<int>(a.pixels[i]) - static_cast<int>(b.pixels[i]));
    if (d > largest) largest = d;
    const int shown = d * gain;
    diff->pixels[i] = static_cast<uint8_t>(shown > 255 ? 255 : shown);
  }
  return largest;
}

}  // namespace hostkit
