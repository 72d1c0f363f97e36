// Drives KelvaneOpenGL_DrawBatch (backend ready) and KelvaneOpenGL_OnFrame
// (badges off) many times against the stand-in platform, in one context or
// (second argument 2) in two taking turns every frame, so that callgrind
// can count the instructions of the companion's own code per call
// (tools/bench.sh toggles collection on inside each export and counts only
// functions from src/). The stand-in's call log is emptied between calls,
// outside the exports.
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "KelvaneOpenGL.h"
#include "standin_control.h"

namespace {

void KELVANE_CALL IgnoreLine(const char *) {}

// An extension string of the size real drivers report, with the five
// capability tokens spread through it.
std::string LongExtensionString() {
  std::string text;
  for (int i = 0; i < 300; ++i) {
    text += "GL_VENDOR_some_extension_" + std::to_string(i) + " ";
    if (i % 60 == 30) text += "GL_ARB_timer_query GL_ARB_buffer_storage ";
  }
  text += "GL_ARB_framebuffer_object GL_EXT_texture_filter_anisotropic GL_ARB_direct_state_access";
  return text;
}

// OnFrame compares the string with its kept copy byte by byte up to a 16-byte
// boundary, 16 bytes at a time up to a 128-byte boundary, then 128 at a
// time, so its count depends on where the stand-in's copy lies: up to about
// 120 instructions between one heap layout and another. The copy is held 80
// bytes past a 128-byte boundary, where it lay for the figures of
// docs/performance.md up to 2026-12-17, by making it anew behind small
// allocations until it lies there. Answers its offset from the boundary.
unsigned PlaceExtensionString(const std::string &extensions) {
  constexpr uintptr_t kWanted = 80;
  static std::vector<std::unique_ptr<char[]>> spacers;
  for (int attempt = 0; attempt < 64; ++attempt) {
    standin::SetString(GL_EXTENSIONS, nullptr);
    spacers.emplace_back(new char[16 * (attempt % 8 + 1)]);
    standin::SetString(GL_EXTENSIONS, extensions.c_str());
    if (reinterpret_cast<uintptr_t>(glGetString(GL_EXTENSIONS)) % 128 == kWanted) break;
  }
  standin::ClearCalls();
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(glGetString(GL_EXTENSIONS)) % 128);
}

}  // namespace

int main(int argc, char **argv) {
  const int calls = argc > 1 ? atoi(argv[1]) : 1000;
  const int contexts = argc > 2 && atoi(argv[2]) == 2 ? 2 : 1;
  standin::Reset();
  const std::string extensions = LongExtensionString();
  const unsigned offset = PlaceExtensionString(extensions);

  KelvaneOpenGL_InitInfo init = {};
  init.size = sizeof init;
  init.version = kAbiVersion;
  init.logFn = IgnoreLine;
  if (KelvaneOpenGL_Initialize(&init) != 1) return 1;

  std::vector<BatchVertex> vertices(600, BatchVertex{1, 2, 0, 0, {255, 255, 255, 255}});
  KelvaneOpenGL_BatchInfo batch = {};
  batch.size = sizeof batch;
  batch.version = kAbiVersion;
  batch.viewportWidth = 800;
  batch.viewportHeight = 600;
  batch.vertexCount = static_cast<uint32_t>(vertices.size());
  batch.vertexData = vertices.data();
  for (int c = contexts; c >= 1; --c) {  // activates the backend in each, context 1 last
    standin::SetCurrentContext(static_cast<uintptr_t>(c));
    if (KelvaneOpenGL_DrawBatch(&batch) != 1) return 2;
  }

  KelvaneOpenGL_FrameInfo frame = {};
  frame.size = sizeof frame;
  frame.version = kAbiVersion;
  frame.hostData2 = 1;
  frame.hostData3 = 1;
  KelvaneOpenGL_OnFrame(&frame);  // the first frame's one-time work
  standin::ClearCalls();

  for (int i = 0; i < calls; ++i) {
    if (contexts == 2) standin::SetCurrentContext(1 + static_cast<uintptr_t>(i % 2));
    if (KelvaneOpenGL_DrawBatch(&batch) != 1) return 3;
    KelvaneOpenGL_OnFrame(&frame);
    standin::ClearCalls();
  }
  printf("%d DrawBatch and %d OnFrame calls in %d context(s), extension string of %zu bytes at "
         "%u past a 128-byte boundary\n",
         calls, calls, contexts, extensions.size(), offset);
  KelvaneOpenGL_Shutdown();
  return 0;
}
