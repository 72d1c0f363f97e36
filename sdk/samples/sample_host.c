/* A minimal sample host: links KelvaneOpenGL.lib, opens a hidden window with
 * a legacy OpenGL context, and drives the companion as a game does for a few
 * frames: handshake, initialize, per frame one overlay batch (drawn by the
 * host itself when declined) and OnFrame, then QueryState and Shutdown.
 * Exits 0 when every step answered as expected. Compiles as C and C++ for
 * x86 and x64 (MinGW gcc or clang, clang-cl or MSVC). */
/* As 1, the CMake package's target's own definition: both may meet. */
#define KELVANE_OPENGL_DLLIMPORT 1
#define KELVANE_OPENGL_NO_SHORT_NAMES
#include <windows.h>
#include <GL/gl.h>
#include <stdio.h>
#include <string.h>
#include "KelvaneOpenGL.h"

static void KELVANE_CALL PrintLine(const char *line) { printf("[kelvane] %s\n", line); }

static int Check(int ok, const char *what) {
  printf("%s %s\n", ok ? "ok  " : "FAIL", what);
  return ok ? 0 : 1;
}

/* A hidden window with a current legacy context, or 0. */
static HGLRC OpenContext(HWND *window, HDC *dc) {
  PIXELFORMATDESCRIPTOR format;
  HGLRC context;
  int index;
  *window = CreateWindowExW(0, L"STATIC", L"sample host", WS_POPUP, 0, 0, 256, 256, NULL, NULL,
                            GetModuleHandleW(NULL), NULL);
  if (*window == NULL) return NULL;
  *dc = GetDC(*window);
  memset(&format, 0, sizeof format);
  format.nSize = sizeof format;
  format.nVersion = 1;
  format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  format.iPixelType = PFD_TYPE_RGBA;
  format.cColorBits = 32;
  index = ChoosePixelFormat(*dc, &format);
  if (index == 0 || !SetPixelFormat(*dc, index, &format)) return NULL;
  context = wglCreateContext(*dc);
  if (context == NULL || !wglMakeCurrent(*dc, context)) return NULL;
  return context;
}

/* The host's own renderer for a declined batch (immediate mode). */
static void LegacyDraw(const KelvaneOpenGL_BatchInfo *batch) {
  uint32_t i;
  glBegin(GL_TRIANGLES);
  for (i = 0; i < batch->vertexCount; ++i) {
    const KelvaneOpenGL_BatchVertex *v = &batch->vertexData[i];
    glColor4ub(v->rgba[0], v->rgba[1], v->rgba[2], v->rgba[3]);
    glVertex2f(v->x / (float)batch->viewportWidth * 2.0f - 1.0f,
               1.0f - v->y / (float)batch->viewportHeight * 2.0f);
  }
  glEnd();
}

int main(void) {
  static const KelvaneOpenGL_BatchVertex quad[6] = {
      {16, 16, 0, 0, {255, 128, 0, 255}}, {112, 16, 1, 0, {255, 128, 0, 255}},
      {112, 64, 1, 1, {255, 128, 0, 255}}, {16, 16, 0, 0, {255, 128, 0, 255}},
      {112, 64, 1, 1, {255, 128, 0, 255}}, {16, 64, 0, 1, {255, 128, 0, 255}}};
  KelvaneOpenGL_InitInfo init;
  KelvaneOpenGL_FrameInfo frame;
  KelvaneOpenGL_BatchInfo batch;
  KelvaneOpenGL_State state;
  HWND window;
  HDC dc;
  HGLRC context;
  int failures = 0, frameIndex, drawn = 0;

  failures += Check(KelvaneOpenGL_Handshake(KELVANE_OPENGL_ABI_VERSION,
                                            KELVANE_OPENGL_MIN_HOST_VERSION) ==
                        KELVANE_OPENGL_HANDSHAKE_ANSWER,
                    "handshake answers KELVANE_OPENGL_HANDSHAKE_ANSWER");
  context = OpenContext(&window, &dc);
  if (context == NULL) return Check(0, "a legacy OpenGL context");

  memset(&init, 0, sizeof init);
  init.size = sizeof init;
  init.version = KELVANE_OPENGL_ABI_VERSION;
  init.logFn = PrintLine;
  failures += Check(KelvaneOpenGL_Initialize(&init) == 1, "Initialize answers 1");

  memset(&batch, 0, sizeof batch);
  batch.size = sizeof batch;
  batch.version = KELVANE_OPENGL_ABI_VERSION;
  batch.viewportWidth = 256;
  batch.viewportHeight = 256;
  batch.vertexCount = 6;
  batch.vertexData = quad;
  memset(&frame, 0, sizeof frame);
  frame.size = sizeof frame;
  frame.version = KELVANE_OPENGL_ABI_VERSION;
  frame.hostData2 = 1;
  frame.hostData3 = 1;
  frame.route = 7;
  for (frameIndex = 0; frameIndex < 3; ++frameIndex) {
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (KelvaneOpenGL_DrawBatch(&batch) == 1) {
      ++drawn;
    } else {
      LegacyDraw(&batch);
    }
    KelvaneOpenGL_OnFrame(&frame);
    SwapBuffers(dc);
  }

  memset(&state, 0, sizeof state);
  state.size = sizeof state;
  failures += Check(KelvaneOpenGL_QueryState(&state) == 1, "QueryState answers 1");
  failures += Check(state.size == KELVANE_OPENGL_STATE_SIZE && state.frames == 3 && state.route == 7,
                    "the state record counts 3 frames of route 7");
  failures += Check(state.modernDraws + state.fallbacks == 3 && state.modernDraws == drawn,
                    "every batch was drawn by the companion or declined to the host");
  printf("renderer \"%s\", GL \"%s\", %d of 3 batches drawn by the companion\n", state.renderer,
         state.glVersion, drawn);
  KelvaneOpenGL_Shutdown();
  wglMakeCurrent(NULL, NULL);
  wglDeleteContext(context);
  ReleaseDC(window, dc);
  DestroyWindow(window);
  printf(failures == 0 ? "sample host: all checks passed\n" : "sample host: checks failed\n");
  return failures;
}
