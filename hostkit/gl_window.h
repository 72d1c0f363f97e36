// A window with a legacy (compatibility) OpenGL context, as a game client of
// this kind creates it: RGB8 with depth 24 and stencil 8, double-buffered.
#pragma once

#include <windows.h>

namespace hostkit {

struct GlWindow {
  HWND window;
  HDC dc;
  HGLRC context;
  int width;
  int height;
};

// Creates the window (shown when `visible`) and makes its context current.
bool CreateGlWindow(const wchar_t *title, int width, int height, bool visible, GlWindow *out,
                    char *error, size_t errorSize);
void DestroyGlWindow(GlWindow *window);
// Dispatches pending window messages; false once the window was closed.
bool PumpMessages();

}  // namespace hostkit
