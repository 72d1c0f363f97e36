/*
 * A host as a Visual Studio project of the game builds it: C for the MSVC
 * ABI (clang-cl), the header's import declarations, linked by lld-link
 * against KelvaneOpenGL.lib at its default SafeSEH setting. No C runtime:
 * the three kernel calls it needs are declared here. It calls each of the
 * six exports without an OpenGL context and exits with the number of checks
 * that failed, after naming them on standard output.
 */
#define KELVANE_OPENGL_DLLIMPORT 1
#include "KelvaneOpenGL.h"

__declspec(dllimport) void *__stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void *file, const void *data, unsigned long size,
                                              unsigned long *written, void *overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned code);

static unsigned g_failures;
static unsigned g_lines;
/* Static, so that no record needs a memset from a C runtime. */
static KelvaneOpenGL_InitInfo g_init;
static KelvaneOpenGL_FrameInfo g_frame;
static KelvaneOpenGL_State g_state;

static void Print(const char *text) {
  unsigned long length = 0, written = 0;
  while (text[length] != '\0') ++length;
  WriteFile(GetStdHandle((unsigned long)-11), text, length, &written, 0);
}

static void Check(int ok, const char *what) {
  Print(ok ? "ok   " : "FAIL ");
  Print(what);
  Print("\n");
  if (!ok) ++g_failures;
}

static void KELVANE_CALL HostLog(const char *line) {
  ++g_lines;
  Print("  [kelvane] ");
  Print(line);
  Print("\n");
}

static int32_t QueryFresh(void) {
  g_state.size = kStateSize;
  g_state.version = 0;
  return KelvaneOpenGL_QueryState(&g_state);
}

void __cdecl HostMain(void) {
  Check(KelvaneOpenGL_Handshake(kAbiVersion, kMinHostVersion) == kHandshakeAnswer,
        "Handshake(kAbiVersion, kMinHostVersion) answers kHandshakeAnswer");
  Check(KelvaneOpenGL_Handshake(kAbiVersion, kMinHostVersion - 1) == 0,
        "Handshake below kMinHostVersion answers 0");
  Check(QueryFresh() == 0, "QueryState before Initialize is refused");

  g_init.size = sizeof g_init;
  g_init.version = kAbiVersion;
  g_init.logFn = HostLog;
  Check(KelvaneOpenGL_Initialize(&g_init) == 1, "Initialize answers 1");
  Check(g_lines >= 1, "Initialize sends its lines through the host's sink");

  g_frame.size = sizeof g_frame;
  g_frame.version = kAbiVersion;
  g_frame.hostData2 = 1; /* hostData3 stays 0: the frame is ignored */
  KelvaneOpenGL_OnFrame(&g_frame);
  Check(KelvaneOpenGL_DrawBatch(0) == 0, "DrawBatch(NULL) declines");

  Check(QueryFresh() == 1, "QueryState after Initialize answers 1");
  Check(g_state.size == kStateSize && g_state.version == kAbiVersion,
        "QueryState writes size 340 and kAbiVersion");
  Check(g_state.frames == 0, "the ignored frame was not counted");

  KelvaneOpenGL_Shutdown();
  Check(QueryFresh() == 0, "QueryState after Shutdown is refused");

  Print(g_failures == 0 ? "msvc-host: all checks passed\n" : "msvc-host: checks failed\n");
  ExitProcess(g_failures);
}
