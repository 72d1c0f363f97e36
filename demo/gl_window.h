// A window with a legacy (compatibility) OpenGL context, as a game client of
// this kind creates it.
#pragma once

#include <windows.h>

namespace demo {

struct GlWindow {
  HWND window;
  HDC dc;
  HGLRC context;
  int width;
  int height;
};

// Creates the window (shown when `visible`) and makes its context current.
bool CreateGlWindow(int width, int height, bool visible, GlWindow *out, char *error,
                    size_t errorSize);
void DestroyGlWindow(GlWindow *window);
// Dispatches pending window messages; false once the window was closed.
bool PumpMessages();

}  // namespace demo
