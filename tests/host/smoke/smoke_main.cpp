// kelvane-host-smoke.exe: one short host session with the real library, for
// a person to watch. It loads the DLL, handshakes, initializes with a sink
// that prints every line, creates a GL context, renders 180 frames with a
// heartbeat every 60 and two overlay batches per frame, saves the last frame
// as smoke-frame.png, prints the state record and shuts down. Exits non-zero
// when a step the host relies on fails.
#include <windows.h>
#include <GL/gl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testbed.h"

namespace {

using namespace kvtest;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The text goes to stdout with the other progress lines, and the returned 1 lets a failed step in
// main end the run with a single return statement.
int Fail(const std::string &message) {
  std::printf("smoke: FAILED: %s\n", message.c_str());
  return 1;
}

void PrintState(const KelvaneOpenGL_State &s) {
  std::printf("state: size=%u version=0x%X initialized=%u frames=%d route=%u gpuClass=%u\n",
              s.size, s.version, s.initialized, s.frames, s.route, s.gpuClass);
  std::printf("state: maxTextureSize=%d textureUnits=%d capabilityMask=0x%02X modernActive=%u\n",
              s.maxTextureSize, s.textureUnits, s.capabilityMask, s.modernActive);
  std::printf("state: modernDraws=%d vertices=%d fallbacks=%d\n", s.modernDraws, s.vertices, s.fallbacks);
  std::printf("state: vendor=\"%s\" renderer=\"%s\" glVersion=\"%s\"\n", s.vendor, s.renderer, s.glVersion);
}

}  // namespace

int main() {
  std::string error;
  const KelvaneExports *kv = Kelvane(&error);
  if (kv == nullptr) return Fail(error);
  wchar_t dllPath[MAX_PATH] = {};
  GetModuleFileNameW(kv->module, dllPath, MAX_PATH);
  std::printf("smoke: loaded %s\n", Narrow(dllPath).c_str());

  const uint32_t answer = kv->Handshake(kAbiVersion, kMinHostVersion);
  std::printf("smoke: handshake answer 0x%08X\n", answer);
  if (answer != kHandshakeAnswer) return Fail("unexpected handshake answer");

  // The interval of 60 is tied to the loop and the final check: 180 frames / 60 gives the 3
  // heartbeat lines expected at the end, so change these numbers together.
  if (!WriteSettingsFile({{"DiagnosticHeartbeatFrames", "60"}, {"DiagnosticOverlay", "1"}})) {
    return Fail("cannot write " + Narrow(SettingsFilePath()));
  }
  std::printf("smoke: settings in %s\n", Narrow(SettingsFilePath()).c_str());

  GlWindow window;
  if (!window.Create(kWidth, kHeight, &error)) return Fail(error);
  HGLRC context = window.CreateLegacyContext();
  // The context has to be current before the glGetString calls below, and it stays current for the
  // batches and the read-back.
  if (context == nullptr || !window.MakeCurrent(context)) return Fail("no GL context");
  std::printf("smoke: GL %s / %s\n", reinterpret_cast<const char *>(glGetString(GL_VERSION)),
              reinterpret_cast<const char *>(glGetString(GL_RENDERER)));

  // Echo goes on before Initialize so that the lines sent during that call are printed too.
  EchoCapturedLines(true);
  const KelvaneOpenGL_InitInfo init = MakeInitInfo();
  if (kv->Initialize(&init) != 1) return Fail("Initialize refused");

  const std::vector<BatchVertex> panel = MakeRectTriangles(6, 200, 150, 100, 70, {40, 120, 220, 200});
  const std::vector<BatchVertex> marker = MakeRectTriangles(3, 250, 20, 50, 50, {240, 200, 40, 255});
  // A batch record refers to its vertices through a pointer, so panel and marker are named locals
  // that outlive the loop and are not changed after this point.
  const KelvaneOpenGL_BatchInfo batches[] = {MakeBatchInfo(panel, kWidth, kHeight),
                                             MakeBatchInfo(marker, kWidth, kHeight)};
  const KelvaneOpenGL_FrameInfo frame = MakeFrameInfo(1);
  int declined = 0;
  for (int i = 0; i < 180; ++i) {
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.12f, 0.12f, 0.14f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (const KelvaneOpenGL_BatchInfo &batch : batches) {
      // An answer of 0 means the batch was declined. That is only counted, out of 2 x 180 = 360,
      // and does not fail the run.
      declined += kv->DrawBatch(&batch) == 0 ? 1 : 0;
    }
    kv->OnFrame(&frame);
    // Index 179 is the last of the 180 frames. It is read before SwapBuffers because the back
    // buffer's content is undefined after a swap. An empty path is reported but is not a failure.
    if (i == 179) {
      const std::wstring png = SavePng(ReadBackBuffer(kWidth, kHeight), "smoke-frame");
      std::printf("smoke: last frame saved to %s\n", png.empty() ? "(nothing)" : Narrow(png).c_str());
    }
    window.SwapBuffers();
  }
  std::printf("smoke: 180 frames, %d of 360 batches declined to the host\n", declined);

  KelvaneOpenGL_State state{};
  // The caller fills in size before the query.
  state.size = sizeof(state);
  if (kv->QueryState(&state) != 1) return Fail("QueryState refused");
  PrintState(state);

  // The state was copied before this call, so the frame check below still sees the live session's
  // count. Echo goes off only afterwards, so the shutdown line is printed as well.
  kv->Shutdown();
  EchoCapturedLines(false);
  RemoveSettingsFile();

  // The line counts are checked after Shutdown because the shutdown line is one of those counted.
  if (CountLinesStartingWith("frame heartbeat frames=") != 3) return Fail("expected 3 heartbeat lines");
  if (state.frames != 180) return Fail("expected 180 frames in the state");
  if (CountLinesStartingWith("companion shutdown:") != 1) return Fail("no shutdown line");
  std::printf("smoke: OK\n");
  return 0;
}
