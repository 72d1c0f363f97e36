#include "line_cases.h"

#include <string.h>

#include "native_fixture.h"

void DrawBatches(int count) {
  const KelvaneOpenGL_BatchInfo batch = NativeTest::Triangle();
  for (int i = 0; i < count; ++i) KelvaneOpenGL_DrawBatch(&batch);
}

void Frames(int count) {
  const KelvaneOpenGL_FrameInfo frame = NativeTest::Frame(1);
  for (int i = 0; i < count; ++i) KelvaneOpenGL_OnFrame(&frame);
}

const std::vector<LineCase> &LineCases() {
  // Static, so the references that LineCaseFor returns stay valid after the call. The two
  // greetings need neither function, since Initialize alone sends them.
  static const std::vector<LineCase> cases = {
      {"companion initialized: ", [] {}, [] {}},
      {"KelvaneOpenGL: optional GPU path", [] {}, [] {}},
      {"modern backend ACTIVE: ", [] {}, [] { DrawBatches(2); }},
      {"modern backend unavailable: current context is below OpenGL 3.3",
       [] { standin::SetString(GL_VERSION, "2.1 Stand-in"); }, [] { DrawBatches(2); }},
      {"modern backend unavailable: required shader/VBO/VAO entry points missing",
       [] { standin::SetWglAnswer("glActiveTexture", 0); }, [] { DrawBatches(2); }},
      {"modern shader compile failed label=vertex", [] { standin::SetCompileStatus(0x8B31, 0); },
       [] { DrawBatches(2); }},
      {"modern shader compile failed label=fragment",
       [] { standin::SetCompileStatus(0x8B30, 0); }, [] { DrawBatches(2); }},
      {"modern shader link failed", [] { standin::SetLinkStatus(0); }, [] { DrawBatches(2); }},
      {"core profile context: ",
       [] {
         standin::SetString(GL_VERSION, "4.5 (Core Profile) Stand-in");
         standin::SetInteger(0x9126, 0x1);
       },
       [] { DrawBatches(2); }},
      {"OpenGL context observed ", [] {}, [] { Frames(2); }},
      {"capabilities maxTexture=", [] {}, [] { Frames(2); }},
      {"frame heartbeat ", [] { standin::SetProfileValue(L"DiagnosticHeartbeatFrames", 60); },
       [] {
         // 120 frames cover two periods of the 60 set above, after one batch has been drawn.
         DrawBatches(1);
         Frames(120);
       }},
      {"diagnostic overlay enabled: ", [] { standin::SetProfileValue(L"DiagnosticOverlay", 1); },
       [] { Frames(2); }},
      {"legacy VBO probe skipped: ", [] { standin::SetProfileValue(L"BackendProbeOverlay", 1); },
       [] { Frames(2); }},
      {"legacy VBO probe enabled: ",
       [] {
         // The probe setting alone gives the "skipped" line of the case before; the dedicated GPU
         // requirement must also be off for the probe to run.
         standin::SetProfileValue(L"BackendProbeOverlay", 1);
         standin::SetProfileValue(L"RequireDedicatedGpuForBackendProbe", 0);
       },
       [] { Frames(2); }},
      {"companion shutdown: ", [] {},
       [] {
         DrawBatches(1);
         Frames(1);
         KelvaneOpenGL_Shutdown();
       }},
  };
  return cases;
}

// The text must equal a table entry exactly, not merely begin like one. An unknown line fails the
// test without stopping it, so the first case is returned to give the caller a valid reference.
const LineCase &LineCaseFor(const char *line) {
  for (const LineCase &c : LineCases())
    if (strcmp(c.line, line) == 0) return c;
  ADD_FAILURE() << "no line case " << line;
  return LineCases().front();
}
