// Frames as top-down RGBA8 images: read back from the current context,
// compared, and written as PNG files.
#pragma once

#include <stdint.h>

namespace hostkit {

struct Image {
  int width;
  int height;
  uint8_t *pixels;  // width * height * 4 bytes, first row at the top
};

bool AllocateImage(Image *image, int width, int height);
void FreeImage(Image *image);
// Reads the back buffer of the current context.
void ReadFrame(Image *image);
bool WritePng(const char *path, const Image &image);
// Writes |a - b| per channel, amplified by `gain`, into `diff` (opaque) and
// returns the largest difference of any colour channel before amplifying.
int DiffImages(const Image &a, const Image &b, Image *diff, int gain);

}  // namespace hostkit
