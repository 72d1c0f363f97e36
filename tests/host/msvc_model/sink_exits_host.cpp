// A host built the way the game client is: C++ for the MSVC model (clang,
// /EHsc exceptions and SEH), no standard library, linked against Wine's
// msvcrt and the DLL's import library (check-sink-exits.sh builds it for x86
// and x64). Its log sink leaves the line it is sent in one of nine ways, and
// each case checks what the host then gets from the companion:
//
//   catch-block     a C++ throw; the catch block calls Shutdown and Initialize
//   destructor      a C++ throw; a scope guard's destructor calls Shutdown
//   except-filter   RaiseException; the __except filter's Shutdown is refused
//                   (the sink call is still live), the __except block's is not
//   finally         a C++ throw through a __try/__finally that calls Shutdown
//   longjmp         msvcrt's longjmp back to a _setjmp in the host
//   fiber           the sink switches to another fiber, whose Shutdown and
//                   DrawBatch are refused, and then returns
//   fiber-moves     the line is sent from a fiber of its own, whose sink
//                   switches back to the main fiber (its Shutdown is
//                   refused); a second thread resumes the sink's fiber, as a
//                   fiber job system does: the sink's Shutdown and Initialize
//                   are refused there, and the sending call's answer matches
//                   QueryState
//   fiber-deleted   the line is sent from a fiber of its own, whose sink
//                   switches back to the main fiber; the main fiber deletes
//                   the sink's fiber, and is served from then on
//   thread-exit     40 threads, more than the companion has slots, each send
//                   the line and end inside their sink (ExitThread); every
//                   line reaches the sink and a new thread is served
//
// from one of three lines: the greeting (Initialize), a heartbeat (OnFrame,
// every 60 frames by the settings file the script writes) and the
// compile-failure line (DrawBatch, with Mesa's GLSL version held below 3.30
// by the script; not for fiber-moves and thread-exit, whose sending call
// ends on a thread without the GL context). After every case the main
// thread runs frames, a batch, Shutdown with its line and Initialize again.
//
// One case per process, so that a crash is that case's result alone:
//   sink_exits_host.exe list            the cases, one "LINE EXIT" a line
//   sink_exits_host.exe LINE EXIT       run one, print one line, exit 1 on failure
#define KELVANE_OPENGL_DLLIMPORT
#include "KelvaneOpenGL.h"

// --- The few Windows and msvcrt functions used ------------------------------
#define WINAPI __stdcall
typedef unsigned long DWORD;
typedef unsigned long long Align16[2];
// MSVC's jmp_buf is 64 bytes on x86 and 256 on x64; the larger serves both.
typedef __declspec(align(16)) Align16 jmp_buf[16];

extern "C" {
__declspec(dllimport) void *WINAPI GetStdHandle(DWORD which);
__declspec(dllimport) int WINAPI
    WriteFile(void *file, const void *data, DWORD size, DWORD *written, void *overlapped);
__declspec(dllimport) void WINAPI ExitProcess(unsigned code);
__declspec(dllimport) const char *WINAPI GetCommandLineA(void);
__declspec(dllimport) void WINAPI
    RaiseException(DWORD code, DWORD flags, DWORD count, const void *arguments);
__declspec(dllimport) void *WINAPI ConvertThreadToFiber(void *parameter);
__declspec(dllimport) void *WINAPI
    CreateFiber(__SIZE_TYPE__ stack, void(WINAPI *start)(void *), void *parameter);
__declspec(dllimport) void WINAPI SwitchToFiber(void *fiber);
__declspec(dllimport) void WINAPI DeleteFiber(void *fiber);
__declspec(dllimport) void *WINAPI CreateThread(void *security, __SIZE_TYPE__ stack,
                                                DWORD(WINAPI *start)(void *), void *parameter,
                                                DWORD flags, DWORD *id);
__declspec(dllimport) DWORD WINAPI WaitForSingleObject(void *handle, DWORD milliseconds);
__declspec(dllimport) int WINAPI CloseHandle(void *handle);
__declspec(dllimport) __declspec(noreturn) void WINAPI ExitThread(DWORD code);

__declspec(dllimport) void *WINAPI
    CreateWindowExA(DWORD exStyle, const char *className, const char *title, DWORD style, int x,
                    int y, int width, int height, void *parent, void *menu, void *instance,
                    void *parameter);
__declspec(dllimport) void *WINAPI GetDC(void *window);
__declspec(dllimport) int WINAPI ChoosePixelFormat(void *dc, const void *descriptor);
__declspec(dllimport) int WINAPI SetPixelFormat(void *dc, int format, const void *descriptor);
__declspec(dllimport) void *WINAPI wglCreateContext(void *dc);
__declspec(dllimport) int WINAPI wglMakeCurrent(void *dc, void *context);

// clang lowers _setjmp as MSVC does: _setjmp3 on x86, _setjmp with the
// frame address on x64; msvcrt's longjmp then unwinds the frames between.
int _setjmp(jmp_buf target);
__declspec(dllimport) __declspec(noreturn) void __cdecl longjmp(jmp_buf target, int value);

// What the runtime's static part would bring. No destructor here may throw,
// so terminate is never reached; should it be, the case fails.
int _fltused;
void __cdecl __std_terminate(void) {
  static const char kText[] = "FAIL terminate called\n";
  DWORD written = 0;
  WriteFile(GetStdHandle((DWORD)-11), kText, sizeof kText - 1, &written, nullptr);
  ExitProcess(3);
}

#if defined(_M_IX86)
// The x86 load config, laid out as IMAGE_LOAD_CONFIG_DIRECTORY32 up to
// SEHandlerCount: it points the loader at the SafeSEH table that lld-link
// builds under /SAFESEH (on x64 the DLL's own record serves, see the script).
extern const void *const __safe_se_handler_table[];
extern const char __safe_se_handler_count;  // absolute: its address is the count
extern const struct {
  DWORD size;              // 72: through SEHandlerCount
  DWORD unusedFields[15];  // TimeDateStamp .. SecurityCookie, none used here
  const void *seHandlerTable;
  const void *seHandlerCount;
} _load_config_used = {72, {}, __safe_se_handler_table, &__safe_se_handler_count};
#else
// The security cookie that the DLL's x64 load config record, reused here,
// names; it holds the default value, which the loader replaces.
unsigned long long __stack_chk_guard = 0x00002B992DDFA232ull;
#endif
}

// The vtable of type_info, which every thrown type's descriptor names. Only
// its address is used (catch blocks match types by their names), so the
// runtime's own vtable is not needed.
asm(".section .rdata,\"dr\"\n.globl \"??_7type_info@@6B@\"\n\"??_7type_info@@6B@\": .quad 0\n");

namespace {

// --- Output ------------------------------------------------------------------
unsigned Length(const char *text) {
  unsigned length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

void Print(const char *text) {
  DWORD written = 0;
  WriteFile(GetStdHandle((DWORD)-11), text, Length(text), &written, nullptr);
}

bool StartsWith(const char *text, const char *prefix) {
  for (; *prefix != '\0'; ++text, ++prefix)
    if (*text != *prefix) return false;
  return true;
}

bool Equal(const char *a, const char *b) { return StartsWith(a, b) && Length(a) == Length(b); }

// The failed checks of the running case, printed after its name.
char g_failures[2048];
unsigned g_failureLength;

void Append(const char *text) {
  for (; *text != '\0' && g_failureLength + 1 < sizeof g_failures; ++text)
    g_failures[g_failureLength++] = *text;
}

void Check(bool ok, const char *what) {
  if (ok) return;
  if (g_failureLength != 0) Append("; ");
  Append(what);
}

// --- The lines, and the sink that leaves them --------------------------------
enum class Exit {
  kCatchBlock,
  kDestructor,
  kExceptFilter,
  kFinally,
  kLongjmp,
  kFiber,
  kFiberMoves,
  kFiberDeleted,
  kThreadExit
};

enum class Sender { kInitialize, kOnFrame, kDrawBatch };

struct LineKind {
  const char *name;
  const char *prefix;   // the sink leaves on the first line beginning so
  Sender sender;        // the export that sends it
  int32_t batchAnswer;  // what a batch answers on this case's context
};
const LineKind kLines[] = {
    {"greeting", "companion initialized: ", Sender::kInitialize, 1},
    {"heartbeat", "frame heartbeat frames=", Sender::kOnFrame, 1},
    // Mesa refuses GLSL 3.30 here: the batch fails to build, and later
    // ones are declined.
    {"compile-failure", "modern shader compile failed ", Sender::kDrawBatch, 0},
};

struct ExitKind {
  const char *name;
  Exit exit;
  bool endsOffTheContext;  // the sending call ends on a thread without the GL context
};
const ExitKind kExits[] = {
    {"catch-block", Exit::kCatchBlock, false},
    {"destructor", Exit::kDestructor, false},
    {"except-filter", Exit::kExceptFilter, false},
    {"finally", Exit::kFinally, false},
    {"longjmp", Exit::kLongjmp, false},
    {"fiber", Exit::kFiber, false},
    {"fiber-moves", Exit::kFiberMoves, true},
    {"fiber-deleted", Exit::kFiberDeleted, false},
    {"thread-exit", Exit::kThreadExit, true},
};
const int kThreadEnds = 40;  // more than the companion's 32 slots

struct SinkExit {};
const DWORD kSinkExitCode = 0xE04B5601;  // RaiseException's code for the sink's exit

const LineKind *g_line;
Exit g_exit;
bool g_armed;         // the sink leaves on the next line of g_line
int g_left;           // times it left (or switched fibers)
int g_shutdownLines;  // shutdown lines received
jmp_buf g_jump;
void *g_mainFiber;
void *g_otherFiber;
void *g_senderFiber;  // sends the line in fiber-moves and fiber-deleted
void *g_resumeFiber;  // where the sender fiber goes when its call is done

KelvaneOpenGL_InitInfo g_init;
KelvaneOpenGL_FrameInfo g_frame;
KelvaneOpenGL_BatchInfo g_batch;
KelvaneOpenGL_BatchVertex g_vertices[6];

int32_t Initialized() {
  KelvaneOpenGL_State state{};
  state.size = kStateSize;
  return KelvaneOpenGL_QueryState(&state);
}

KelvaneOpenGL_State State() {
  KelvaneOpenGL_State state{};
  state.size = kStateSize;
  KelvaneOpenGL_QueryState(&state);
  return state;
}

// The other fiber: called into from the sink, it calls two exports that
// would release or rebuild what the sink's call still uses, notes their
// answers and switches back. It is never resumed again.
struct FiberAnswers {
  int ran;
  int32_t initializedAfterShutdown;
  int32_t batch;
} g_fiberAnswers;

void WINAPI OtherFiber(void *) {
  KelvaneOpenGL_Shutdown();
  g_fiberAnswers.initializedAfterShutdown = Initialized();
  g_fiberAnswers.batch = KelvaneOpenGL_DrawBatch(&g_batch);
  g_fiberAnswers.ran = 1;
  SwitchToFiber(g_mainFiber);
}

// What the sink's fiber got from the exports it called when it was resumed
// on the second thread (fiber-moves).
struct MovedAnswers {
  int resumed;
  int32_t initializedAfterShutdown;
  int32_t initialize;
} g_moved;

void KELVANE_CALL LeavingSink(const char *line) {
  if (StartsWith(line, "companion shutdown: ")) ++g_shutdownLines;
  if (!g_armed || !StartsWith(line, g_line->prefix)) return;
  g_armed = false;
  ++g_left;
  switch (g_exit) {
    case Exit::kCatchBlock:
    case Exit::kDestructor:
    case Exit::kFinally:
      throw SinkExit{};
    case Exit::kExceptFilter:
      RaiseException(kSinkExitCode, 0, 0, nullptr);
      break;
    case Exit::kLongjmp:
      longjmp(g_jump, 1);
    case Exit::kFiber:
      SwitchToFiber(g_otherFiber);
      break;
    case Exit::kFiberMoves:
      SwitchToFiber(g_mainFiber);
      // Resumed, on the second thread.
      g_moved.resumed = 1;
      KelvaneOpenGL_Shutdown();
      g_moved.initializedAfterShutdown = Initialized();
      g_moved.initialize = KelvaneOpenGL_Initialize(&g_init);
      break;
    case Exit::kFiberDeleted:
      SwitchToFiber(g_mainFiber);  // never resumed
      break;
    case Exit::kThreadExit:
      ExitThread(0);
  }
}

// Sends the case's line with the sink armed; answers what the sending
// export answered (1 for OnFrame), unless the sink never came back.
int32_t SendLine() {
  g_armed = true;
  switch (g_line->sender) {
    case Sender::kInitialize:
      return KelvaneOpenGL_Initialize(&g_init);
    case Sender::kOnFrame: {
      const int left = g_left;
      for (int frame = 0; frame < 100 && g_left == left; ++frame) KelvaneOpenGL_OnFrame(&g_frame);
      return 1;
    }
    case Sender::kDrawBatch:
      break;
  }
  return KelvaneOpenGL_DrawBatch(&g_batch);
}

// Initialized, with the sink set, before the line is provoked (the
// greeting is sent by Initialize itself).
void Prepare() {
  if (g_line->sender != Sender::kInitialize)
    Check(KelvaneOpenGL_Initialize(&g_init) == 1, "Initialize before the case answered 0");
}

// --- The six exits -----------------------------------------------------------
void CatchBlock() {
  Prepare();
  bool caught = false;
  try {
    SendLine();
  } catch (const SinkExit &) {
    caught = true;
    const int shutdownLines = g_shutdownLines;
    KelvaneOpenGL_Shutdown();
    Check(Initialized() == 0,
          "Shutdown in the catch block was refused (QueryState still answers 1)");
    Check(g_shutdownLines == shutdownLines + 1,
          "Shutdown in the catch block sent no shutdown line");
    Check(KelvaneOpenGL_Initialize(&g_init) == 1, "Initialize in the catch block answered 0");
  }
  Check(caught, "the catch block did not run");
}

struct ShutdownGuard {
  bool *ran;
  ~ShutdownGuard() {
    *ran = true;
    KelvaneOpenGL_Shutdown();
  }
};

void SendLineGuarded(bool *guardRan) {
  ShutdownGuard guard{guardRan};
  SendLine();
}

void Destructor() {
  Prepare();
  bool guardRan = false, caught = false;
  try {
    SendLineGuarded(&guardRan);
  } catch (const SinkExit &) {
    caught = true;
  }
  Check(caught && guardRan, "the catch block or the guard's destructor did not run");
  Check(Initialized() == 0,
        "Shutdown in a destructor during the unwinding was refused (QueryState still answers 1)");
}

int g_filterRuns;
int32_t g_initializedInFilter;

int ShutdownFilter(DWORD code) {
  if (code != kSinkExitCode) return 0;  // EXCEPTION_CONTINUE_SEARCH
  ++g_filterRuns;
  KelvaneOpenGL_Shutdown();
  g_initializedInFilter = Initialized();
  return 1;  // EXCEPTION_EXECUTE_HANDLER
}

void ExceptFilter() {
  Prepare();
  bool handled = false;
  __try {
    SendLine();
  } __except (ShutdownFilter(_exception_code())) {
    handled = true;
    Check(Initialized() == 1, "the __except block found the companion shut down");
    KelvaneOpenGL_Shutdown();
    Check(Initialized() == 0,
          "Shutdown in the __except block was refused (QueryState still answers 1)");
  }
  Check(handled && g_filterRuns == 1, "the __except filter or block did not run");
  Check(g_initializedInFilter == 1,
        "Shutdown in the __except filter was served while the sink call was live");
}

bool g_finallyRan;

void SendLineInTryFinally() {
  __try {
    SendLine();
  } __finally {
    g_finallyRan = true;
    if (_abnormal_termination()) KelvaneOpenGL_Shutdown();
  }
}

void Finally() {
  Prepare();
  bool caught = false;
  try {
    SendLineInTryFinally();
  } catch (const SinkExit &) {
    caught = true;
  }
  Check(caught && g_finallyRan, "the catch block or the __finally block did not run");
  Check(Initialized() == 0,
        "Shutdown in the __finally block was refused (QueryState still answers 1)");
}

void Longjmp() {
  Prepare();
  if (_setjmp(g_jump) == 0) {
    SendLine();
    Check(false, "the sink returned instead of jumping");
  }
}

void Fiber() {
  Prepare();
  const int32_t framesBefore = State().frames;
  const int32_t answer = SendLine();
  Check(g_fiberAnswers.ran == 1, "the other fiber did not run");
  Check(g_fiberAnswers.initializedAfterShutdown == 1,
        "Shutdown from the other fiber was served while the sink call was suspended");
  Check(g_fiberAnswers.batch == 0,
        "DrawBatch from the other fiber was served while the sink call was suspended");
  // The suspended call then finished as it would have without the switch.
  Check(answer == (g_line->sender == Sender::kDrawBatch ? 0 : 1),
        "the call that sent the line gave another answer");
  Check(Initialized() == 1, "the companion is not initialized after the call that sent the line");
  if (g_line->sender == Sender::kOnFrame)
    Check(State().frames == framesBefore + 60, "the frame that sent the heartbeat was not counted");
}

// The fiber that sends the line in fiber-moves and fiber-deleted: its answer,
// and what QueryState says right after it.
struct SenderAnswers {
  int done;
  int32_t answer;
  int32_t initialized;
} g_sender;

void WINAPI SenderFiber(void *) {
  g_sender.answer = SendLine();
  g_sender.initialized = Initialized();
  g_sender.done = 1;
  SwitchToFiber(g_resumeFiber);
}

// The sink's fiber has switched back to the main fiber: its call is
// suspended on this thread, so this fiber's Shutdown is refused.
void SendFromSenderFiber() {
  Prepare();
  g_resumeFiber = g_mainFiber;
  SwitchToFiber(g_senderFiber);
  Check(g_left == 1 && g_sender.done == 0, "the sink did not switch back to the main fiber");
  KelvaneOpenGL_Shutdown();
  Check(Initialized() == 1,
        "Shutdown from the main fiber was served while the sink call was suspended on its thread");
}

DWORD WINAPI ResumeSenderFiber(void *) {
  g_resumeFiber = ConvertThreadToFiber(nullptr);
  SwitchToFiber(g_senderFiber);
  return 0;
}

void RunThread(DWORD(WINAPI *start)(void *)) {
  void *thread = CreateThread(nullptr, 0, start, nullptr, 0, nullptr);
  Check(thread != nullptr, "no thread");
  if (thread == nullptr) return;
  WaitForSingleObject(thread, 0xFFFFFFFF);
  CloseHandle(thread);
}

void FiberMoves() {
  SendFromSenderFiber();
  RunThread(ResumeSenderFiber);
  Check(g_moved.resumed == 1 && g_sender.done == 1,
        "the sink's fiber was not resumed on the second thread, or did not finish");
  Check(g_moved.initializedAfterShutdown == 1,
        "the sink's Shutdown on the thread its fiber was resumed on was served");
  Check(g_moved.initialize == 0,
        "the sink's Initialize on the thread its fiber was resumed on was served");
  Check(g_sender.answer == 1, "the call that sent the line answered 0");
  Check(g_sender.initialized == g_sender.answer,
        "the sending call's answer and QueryState disagree");
}

void FiberDeleted() {
  SendFromSenderFiber();
  DeleteFiber(g_senderFiber);
  g_senderFiber = nullptr;
  // LifeCycleAfterwards: this thread's calls are served again.
}

DWORD WINAPI SendLineAndEnd(void *) {
  Prepare();
  SendLine();
  Print("FAIL the sink did not end the thread\n");
  ExitProcess(1);
  return 1;
}

DWORD WINAPI NewThreadIsServed(void *) {
  Check(KelvaneOpenGL_Initialize(&g_init) == 1, "Initialize on a new thread answered 0");
  const int shutdownLines = g_shutdownLines;
  KelvaneOpenGL_Shutdown();
  Check(Initialized() == 0 && g_shutdownLines == shutdownLines + 1,
        "Shutdown on a new thread was refused or sent no line");
  return 0;
}

void ThreadExit() {
  for (int i = 0; i < kThreadEnds; ++i) RunThread(SendLineAndEnd);
  Check(g_left == kThreadEnds, "not every thread's line reached the sink");
  RunThread(NewThreadIsServed);
}

// --- After every case: the life cycle on the same thread ---------------------
void LifeCycleAfterwards() {
  if (Initialized() == 0)
    Check(KelvaneOpenGL_Initialize(&g_init) == 1, "Initialize afterwards answered 0");
  const KelvaneOpenGL_State before = State();
  for (int frame = 0; frame < 3; ++frame) KelvaneOpenGL_OnFrame(&g_frame);
  const KelvaneOpenGL_State framed = State();
  Check(framed.frames == before.frames + 3, "frames afterwards were not counted");
  Check(KelvaneOpenGL_DrawBatch(&g_batch) == g_line->batchAnswer,
        "a batch afterwards gave another answer");
  const KelvaneOpenGL_State drawn = State();
  Check(drawn.modernDraws + drawn.fallbacks == framed.modernDraws + framed.fallbacks + 1,
        "the batch afterwards was neither drawn nor counted as declined");
  const int shutdownLines = g_shutdownLines;
  KelvaneOpenGL_Shutdown();
  Check(g_shutdownLines == shutdownLines + 1, "Shutdown afterwards sent no shutdown line");
  Check(Initialized() == 0, "Shutdown afterwards was refused");
  Check(KelvaneOpenGL_Initialize(&g_init) == 1, "Initialize again answered 0");
  Check(KelvaneOpenGL_DrawBatch(&g_batch) == g_line->batchAnswer,
        "a batch after Initialize again gave another answer");
  KelvaneOpenGL_Shutdown();
}

// --- Set-up --------------------------------------------------------------------
// A hidden window with an RGBA pixel format and a legacy context, current.
bool MakeGlContext() {
  struct {
    unsigned short size, version;
    DWORD flags;
    unsigned char pixelType, colorBits, unused1[6], alphaBits, unused2[6], depthBits, stencilBits,
        unused3[2];
    DWORD unused4[3];
  } format{};
  static_assert(sizeof format == 40, "PIXELFORMATDESCRIPTOR");
  format.size = sizeof format;
  format.version = 1;
  format.flags = 0x4 | 0x20 | 0x1;  // PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER
  format.colorBits = 32;
  format.alphaBits = 8;
  format.depthBits = 24;
  format.stencilBits = 8;
  void *window = CreateWindowExA(0, "STATIC", "msvc-model host", 0x80000000 /* WS_POPUP */, 0, 0,
                                 64, 64, nullptr, nullptr, nullptr, nullptr);
  if (window == nullptr) return false;
  void *dc = GetDC(window);
  const int index = ChoosePixelFormat(dc, &format);
  if (index == 0 || !SetPixelFormat(dc, index, &format)) return false;
  void *context = wglCreateContext(dc);
  return context != nullptr && wglMakeCurrent(dc, context);
}

void MakeRecords() {
  g_init.size = sizeof g_init;
  g_init.version = kAbiVersion;
  g_init.logFn = LeavingSink;
  g_frame.size = sizeof g_frame;
  g_frame.version = kAbiVersion;
  g_frame.hostData2 = g_frame.hostData3 = 1;
  // Two triangles, an opaque green square in the upper-left corner.
  const float corners[6][2] = {{8, 8}, {40, 8}, {8, 40}, {40, 8}, {40, 40}, {8, 40}};
  for (int i = 0; i < 6; ++i) {
    g_vertices[i].x = corners[i][0];
    g_vertices[i].y = corners[i][1];
    g_vertices[i].rgba[1] = g_vertices[i].rgba[3] = 255;
  }
  g_batch.size = sizeof g_batch;
  g_batch.version = kAbiVersion;
  g_batch.viewportWidth = g_batch.viewportHeight = 64;
  g_batch.vertexCount = 6;
  g_batch.vertexData = g_vertices;
}

// The words of the command line after the program's name.
int Arguments(const char *line, char words[][32], int capacity) {
  int count = -1;  // the program's own name first
  while (*line != '\0' && count < capacity) {
    while (*line == ' ') ++line;
    if (*line == '\0') break;
    const bool quoted = *line == '"';
    if (quoted) ++line;
    char *word = count >= 0 ? words[count] : nullptr;
    unsigned length = 0;
    for (; *line != '\0' && (quoted ? *line != '"' : *line != ' '); ++line)
      if (word != nullptr && length + 1 < 32) word[length++] = *line;
    if (quoted && *line == '"') ++line;
    if (word != nullptr) word[length] = '\0';
    ++count;
  }
  return count < 0 ? 0 : count;
}

}  // namespace

extern "C" void __cdecl HostMain(void) {
  char words[2][32];
  const int count = Arguments(GetCommandLineA(), words, 2);
  if (count == 1 && Equal(words[0], "list")) {
    for (const LineKind &line : kLines)
      for (const ExitKind &exit : kExits) {
        if (exit.endsOffTheContext && line.sender == Sender::kDrawBatch) continue;
        Print(line.name);
        Print(" ");
        Print(exit.name);
        Print("\n");
      }
    ExitProcess(0);
  }
  for (const LineKind &line : kLines)
    if (count == 2 && Equal(words[0], line.name)) g_line = &line;
  const ExitKind *exit = nullptr;
  for (const ExitKind &kind : kExits)
    if (count == 2 && Equal(words[1], kind.name)) exit = &kind;
  if (g_line == nullptr || exit == nullptr) {
    Print("usage: sink_exits_host.exe list | LINE EXIT\n");
    ExitProcess(2);
  }
  g_exit = exit->exit;

  MakeRecords();
  Check(MakeGlContext(), "no OpenGL context");
  g_mainFiber = ConvertThreadToFiber(nullptr);
  g_otherFiber = CreateFiber(0, OtherFiber, nullptr);
  g_senderFiber = CreateFiber(0, SenderFiber, nullptr);
  Check(g_mainFiber != nullptr && g_otherFiber != nullptr && g_senderFiber != nullptr,
        "no fibers");
  if (g_failureLength == 0) {
    switch (g_exit) {
      case Exit::kCatchBlock:
        CatchBlock();
        break;
      case Exit::kDestructor:
        Destructor();
        break;
      case Exit::kExceptFilter:
        ExceptFilter();
        break;
      case Exit::kFinally:
        Finally();
        break;
      case Exit::kLongjmp:
        Longjmp();
        break;
      case Exit::kFiber:
        Fiber();
        break;
      case Exit::kFiberMoves:
        FiberMoves();
        break;
      case Exit::kFiberDeleted:
        FiberDeleted();
        break;
      case Exit::kThreadExit:
        ThreadExit();
        break;
    }
    Check(g_left == (g_exit == Exit::kThreadExit ? kThreadEnds : 1), "the line was never sent");
    LifeCycleAfterwards();
  }
  DeleteFiber(g_otherFiber);
  if (g_senderFiber != nullptr) DeleteFiber(g_senderFiber);

  Print(g_failureLength == 0 ? "ok   " : "FAIL ");
  Print(g_line->name);
  Print("/");
  Print(exit->name);
  if (g_failureLength != 0) {
    g_failures[g_failureLength] = '\0';
    Print(": ");
    Print(g_failures);
  }
  Print("\n");
  ExitProcess(g_failureLength == 0 ? 0 : 1);
}
