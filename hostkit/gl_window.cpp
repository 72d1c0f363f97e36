/*
 * Opens a fixed-size window with a double-buffered OpenGL context and reports when the user closes
 * it. CreateGlWindow fills the record step by step, so DestroyGlWindow can undo a half-finished
 * one. Window messages and the current context belong to a thread, so creation, PumpMessages and
 * drawing share one.
 */
#include "gl_window.h"

#include <stdio.h>

namespace hostkit {

namespace {

constexpr wchar_t kClassName[] = L"KelvaneHostWindow";
// Set by WindowProc, read by PumpMessages and never reset.
bool g_closed = false;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    g_closed = true;
    // Returning here keeps DefWindowProcW from destroying the window, so the frame in progress can
    // still finish drawing.
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

bool CreateGlWindow(const wchar_t *title, int width, int height, bool visible, GlWindow *out,
                    char *error, size_t errorSize) {
  *out = GlWindow{};
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc = {};
  // A private device context keeps its pixel format for the window's lifetime.
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = kClassName;
  RegisterClassW(&wc);

  RECT rect = {0, 0, width, height};
  // Without a sizing border or maximize box the user cannot resize the window, so the stored width
  // and height stay true.
  const DWORD style = WS_OVERLAPPEDWINDOW & ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
  // Grows the rectangle by the frame and caption, so that the client area gets the requested size.
  AdjustWindowRect(&rect, style, FALSE);
  out->window = CreateWindowW(kClassName, title, style, CW_USEDEFAULT,
                              CW_USEDEFAULT, rect.right - rect.left, rect.bottom - rect.top,
                              nullptr, nullptr, instance, nullptr);
  if (out->window == nullptr) {
    snprintf(error, errorSize, "cannot create a window (error %lu)",
             static_cast<unsigned long>(GetLastError()));
    return false;
  }
  out->dc = GetDC(out->window);
  PIXELFORMATDESCRIPTOR pfd = {};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 24;
  pfd.cDepthBits = 24;
  pfd.cStencilBits = 8;
  const int format = ChoosePixelFormat(out->dc, &pfd);
  // The format must be set before wglCreateContext, and a window accepts one only once.
  if (format == 0 || !SetPixelFormat(out->dc, format, &pfd)) {
    snprintf(error, errorSize, "no OpenGL pixel format for the window");
    DestroyGlWindow(out);
    return false;
  }
  out->context = wglCreateContext(out->dc);
  if (out->context == nullptr || !wglMakeCurrent(out->dc, out->context)) {
    snprintf(error, errorSize, "cannot create or activate an OpenGL context (error %lu)",
             static_cast<unsigned long>(GetLastError()));
    DestroyGlWindow(out);
    return false;
  }
  out->width = width;
  out->height = height;
  if (visible) ShowWindow(out->window, SW_SHOW);
  return true;
}

void DestroyGlWindow(GlWindow *window) {
  if (window->context != nullptr) {
    // Released from the thread before deletion; the device context and the window follow, since
    // the context depends on them.
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(window->context);
  }
  if (window->dc != nullptr) ReleaseDC(window->window, window->dc);
  if (window->window != nullptr) DestroyWindow(window->window);
  *window = GlWindow{};
}

bool PumpMessages() {
  MSG message;
  // Empties the queue without waiting, so rendering goes on when no message is pending.
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return !g_closed;
}

}  // namespace hostkit
