/* Integration example: load KelvaneOpenGL.dll from the game's own folder,
 * check it, initialize it, then offer every overlay batch to it and observe
 * every frame. Compiles as C and C++ for x86 and x64. */
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include "KelvaneOpenGL.h"

static PFN_KelvaneOpenGL_DrawBatch kvDrawBatch;
static PFN_KelvaneOpenGL_OnFrame kvOnFrame;

/* The host's own renderer, which draws every batch the companion declines. */
void LegacyDrawBatch(const KelvaneOpenGL_BatchInfo *batch);

/* GetProcAddress answers a FARPROC; going through void (*)(void) tells the
 * compiler that the cast to the export's real type is meant. */
typedef void (*AnyFunction)(void);
static AnyFunction Export(HMODULE dll, const char *name) {
  return (AnyFunction)GetProcAddress(dll, name);
}

static void KELVANE_CALL HostLog(const char *line) {
  printf("[kelvane] %s\n", line); /* copy the text if you keep it */
}

/* By full path, from the executable's folder: a bare name would let Windows
 * search further folders when the optional DLL is absent. */
static HMODULE LoadCompanion(void) {
  wchar_t path[MAX_PATH];
  const wchar_t name[] = L"KelvaneOpenGL.dll";
  DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return NULL;
  while (length > 0 && path[length - 1] != L'\\') --length;
  if (length + sizeof name / sizeof name[0] > MAX_PATH) return NULL;
  memcpy(path + length, name, sizeof name);
  return LoadLibraryW(path); /* NULL: GetLastError() 126 absent, 193 other architecture */
}

/* hostVersion: the host's own version as major * 0x10000 + minor, at least
 * KELVANE_OPENGL_MIN_HOST_VERSION (6.0); a host numbered otherwise passes
 * that constant. */
int StartCompanion(uint32_t hostVersion) {
  PFN_KelvaneOpenGL_Handshake handshake;
  PFN_KelvaneOpenGL_Initialize initialize;
  KelvaneOpenGL_InitInfo init;
  HMODULE dll = LoadCompanion();
  if (!dll) return 0;
  handshake = (PFN_KelvaneOpenGL_Handshake)Export(dll, "KelvaneOpenGL_Handshake");
  initialize = (PFN_KelvaneOpenGL_Initialize)Export(dll, "KelvaneOpenGL_Initialize");
  kvOnFrame = (PFN_KelvaneOpenGL_OnFrame)Export(dll, "KelvaneOpenGL_OnFrame");
  kvDrawBatch = (PFN_KelvaneOpenGL_DrawBatch)Export(dll, "KelvaneOpenGL_DrawBatch");
  if (!handshake || !initialize || !kvOnFrame || !kvDrawBatch) return 0;
  if (handshake(KELVANE_OPENGL_ABI_VERSION, hostVersion) != KELVANE_OPENGL_HANDSHAKE_ANSWER)
    return 0;

  memset(&init, 0, sizeof init); /* clean as C and as C++, also under /W4 */
  init.size = sizeof init;       /* 20 bytes in an x86 process, 24 in an x64 one */
  init.version = KELVANE_OPENGL_ABI_VERSION;
  init.logFn = HostLog;
  return initialize(&init) == 1;
}

/* Per overlay batch, on the render thread with the game's context current. */
void DrawOverlayBatch(const KelvaneOpenGL_BatchVertex *vertices, uint32_t count,
                      uint32_t texture, uint32_t width, uint32_t height) {
  KelvaneOpenGL_BatchInfo batch;
  memset(&batch, 0, sizeof batch);
  batch.size = sizeof batch;      /* 36 bytes in an x86 process, 40 in an x64 one */
  batch.version = KELVANE_OPENGL_ABI_VERSION;
  batch.flags = texture ? KELVANE_OPENGL_BATCH_TEXTURED : 0u;
  batch.texture = texture;
  batch.viewportWidth = width;
  batch.viewportHeight = height;
  batch.vertexCount = count;      /* a multiple of 3: independent triangles */
  batch.vertexData = vertices;    /* copied before the call returns */
  if (!kvDrawBatch || kvDrawBatch(&batch) == 0)
    LegacyDrawBatch(&batch);      /* the host's own renderer */
}

/* Once per frame, after the frame's drawing, before SwapBuffers. */
void ObserveFrame(uint32_t route) {
  KelvaneOpenGL_FrameInfo frame;
  memset(&frame, 0, sizeof frame);
  frame.size = sizeof frame;
  frame.version = KELVANE_OPENGL_ABI_VERSION;
  frame.hostData2 = 1;            /* both must be non-zero */
  frame.hostData3 = 1;
  frame.route = route;            /* reported in log lines and the state record */
  if (kvOnFrame) kvOnFrame(&frame);
}
