// kelvane-demo: a reference host for KelvaneOpenGL.dll.
//
// It loads the library, checks the handshake, initializes it with a log sink,
// and renders frames of a small legacy-GL scene with a 2D HUD on top. Every
// HUD batch is offered to the companion first; the batches it declines are
// drawn by the demo's own immediate-mode renderer, as a game client does. At
// the end it prints the companion's state record and writes the last frame as
// a PNG; --compare renders both paths and writes their difference.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>
#include <GL/gl.h>

#include "KelvaneOpenGL.h"
#include "companion.h"
#include "font.h"
#include "gl_window.h"
#include "hud.h"
#include "image.h"
#include "legacy_renderer.h"
#include "scene.h"
#include "settings_file.h"

namespace {

// Process exit codes; kExitNoContext covers a failed window as well as a failed context.
enum ExitCode { kExitOk = 0, kExitUsage = 1, kExitLibrary = 2, kExitNoContext = 3, kExitFailed = 4 };

// The defaults for frames, size and folder are repeated in the text of PrintUsage, so change both
// together.
struct Options {
  int frames = 300;
  int width = 640;
  int height = 360;
  bool legacy = false;
  bool badges = false;
  bool debugAnnotations = false;
  bool compare = false;
  const char *outDir = "demo-out";
};

// Null until main opens the log, and still null if that fails; LogLine then prints to the console
// only.
FILE *g_logFile = nullptr;
DWORD g_startTick = 0;

// The log sink handed to the companion. Each line goes to stdout and, if open, to the log file,
// with the time since g_startTick in front.
void KELVANE_CALL LogLine(const char *line) {
  // Unsigned subtraction stays right when the tick counter wraps to zero. An elapsed time of 12345
  // ms prints as 12.345.
  const DWORD ms = GetTickCount() - g_startTick;
  printf("[%5lu.%03lu] %s\n", static_cast<unsigned long>(ms / 1000),
         static_cast<unsigned long>(ms % 1000), line);
  if (g_logFile != nullptr)
    fprintf(g_logFile, "[%5lu.%03lu] %s\n", static_cast<unsigned long>(ms / 1000),
            static_cast<unsigned long>(ms % 1000), line);
}

void PrintUsage() {
  printf(
      "usage: kelvane-demo [options]\n"
      "  --frames N      frames to render (default 300)\n"
      "  --size WxH      window size in pixels (default 640x360)\n"
      "  --legacy        turn the companion's GL 3.3 path off: every batch is drawn by the\n"
      "                  demo's own legacy renderer\n"
      "  --badges        turn both diagnostic badges on\n"
      "  --debug-annotations\n"
      "                  label the companion's objects and group its draws for GPU\n"
      "                  debuggers (GpuDebugAnnotations=1)\n"
      "  --compare       render both paths and write their per-pixel difference\n"
      "  --out DIR       folder for the PNG files and the log (default demo-out)\n"
      "  --help          this text\n"
      "The demo writes the companion's settings file below its own directory\n"
      "(Data\\Custom\\Kelvane\\ConfigUserAdvanced\\KVAdvanced.ini) before each run.\n");
}

// Reads the options; on a refusal names the argument and why in `why`.
// A "--" is accepted and skipped, so that wrappers may pass one.
bool ParseOptions(int argc, char **argv, Options *options, char *why, size_t whySize) {
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    // An option that takes a value must be listed here too, because its branch below reads
    // argv[++i] without a bounds check of its own.
    const bool takesValue = strcmp(arg, "--frames") == 0 || strcmp(arg, "--size") == 0 ||
                            strcmp(arg, "--out") == 0;
    if (takesValue && i + 1 >= argc) {
      snprintf(why, whySize, "'%s' needs a value", arg);
      return false;
    }
    if (strcmp(arg, "--") == 0) {
      continue;
    } else if (strcmp(arg, "--frames") == 0) {
      const char *value = argv[++i];
      // atoi gives 0 for text that is not a number, so the test for a positive count refuses that
      // as well.
      options->frames = atoi(value);
      if (options->frames <= 0) {
        snprintf(why, whySize, "'--frames %s': the number of frames must be positive", value);
        return false;
      }
    } else if (strcmp(arg, "--size") == 0) {
      const char *value = argv[++i];
      // Both numbers must convert, so "640" alone is refused. The upper and lower limits are
      // checked only after that, when both fields have been set.
      if (sscanf(value, "%dx%d", &options->width, &options->height) != 2 ||
          options->width < 64 || options->height < 64 || options->width > 4096 ||
          options->height > 4096) {
        snprintf(why, whySize, "'--size %s': give WxH, each from 64 to 4096", value);
        return false;
      }
    } else if (strcmp(arg, "--out") == 0) {
      options->outDir = argv[++i];
    } else if (strcmp(arg, "--legacy") == 0) {
      options->legacy = true;
    } else if (strcmp(arg, "--badges") == 0) {
      options->badges = true;
    } else if (strcmp(arg, "--debug-annotations") == 0) {
      options->debugAnnotations = true;
    } else if (strcmp(arg, "--compare") == 0) {
      options->compare = true;
    } else {
      snprintf(why, whySize, "unknown argument '%s'", arg);
      return false;
    }
  }
  return true;
}

// Prints the record as a table, casting the fixed-width fields to the types that the format
// strings name.
void PrintState(const KelvaneOpenGL_State &s, const char *label) {
  static const struct {
    uint32_t bit;
    const char *name;
  } kCaps[] = {{kCapBufferObjects, "buffer-objects"},
               {kCapFramebufferObject, "framebuffer-object"},
               {kCapShaderObjects, "shader-objects"},
               {kCapAnisotropicFiltering, "anisotropic-filtering"},
               {kCapTimerQuery, "timer-query"},
               {kCapBufferStorage, "buffer-storage"},
               {kCapDirectStateAccess, "direct-state-access"}};
  printf("\ncompanion state (%s path)\n", label);
  printf("  %-16s %ld\n", "frames", static_cast<long>(s.frames));
  printf("  %-16s %lu\n", "route", static_cast<unsigned long>(s.route));
  printf("  %-16s %ld\n", "modernDraws", static_cast<long>(s.modernDraws));
  printf("  %-16s %ld\n", "vertices", static_cast<long>(s.vertices));
  printf("  %-16s %ld\n", "fallbacks", static_cast<long>(s.fallbacks));
  printf("  %-16s %lu\n", "modernActive", static_cast<unsigned long>(s.modernActive));
  printf("  %-16s %lu (%s)\n", "gpuClass", static_cast<unsigned long>(s.gpuClass),
         s.gpuClass == 2 ? "dedicated" : s.gpuClass == 1 ? "integrated-or-software" : "unknown");
  printf("  %-16s %ld\n", "maxTextureSize", static_cast<long>(s.maxTextureSize));
  printf("  %-16s %ld\n", "textureUnits", static_cast<long>(s.textureUnits));
  printf("  %-16s 0x%02lX", "capabilityMask", static_cast<unsigned long>(s.capabilityMask));
  // Names the bits that are set; a bit without an entry in kCaps shows only in the hexadecimal
  // mask.
  for (const auto &cap : kCaps)
    if (s.capabilityMask & cap.bit) printf(" %s", cap.name);
  printf("\n  %-16s %s\n  %-16s %s\n  %-16s %s\n", "vendor", s.vendor, "renderer", s.renderer,
         "glVersion", s.glVersion);
}

// Needs a current OpenGL context. The caller owns the texture and deletes it.
GLuint CreateFontTexture() {
  // Static storage keeps these 16384 bytes (128 x 32 x 4) off the stack. They are needed only
  // until glTexImage2D has copied them.
  static uint8_t pixels[demo::kAtlasHeight][demo::kAtlasWidth][4];
  demo::BuildFontAtlas(pixels);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Only level 0 is uploaded, and the default minifying filter expects mipmaps, so without this
  // line the texture would be incomplete. GL_NEAREST also keeps the glyph pixels sharp.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, demo::kAtlasWidth, demo::kAtlasHeight, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, pixels);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

// One run of the companion from Initialize to Shutdown; the last frame is
// left in `lastFrame`.
int RunPath(const Options &options, const hostkit::Companion &companion, const hostkit::GlWindow &window,
            bool modern, hostkit::Image *lastFrame) {
  char error[512];
  hostkit::HostSettings settings;
  // The `modern` argument decides the path here, not options.legacy, so that main can run both
  // paths with the same options.
  settings.ModernBackend = modern ? 1 : 0;
  settings.DiagnosticOverlay = options.badges ? 1 : 0;
  settings.BackendProbeOverlay = options.badges ? 1 : 0;
  settings.GpuDebugAnnotations = options.debugAnnotations ? 1 : 0;
  settings.DiagnosticHeartbeatFrames = 60;
  // Written before InitializeCompanion, so that this run's settings are in place when the
  // companion starts.
  if (!hostkit::WriteHostSettings(settings, "Written by kelvane-demo for this run.", error,
                                  sizeof error)) {
    fprintf(stderr, "kelvane-demo: %s\n", error);
    return kExitFailed;
  }
  // Up to here no OpenGL object exists, so the early returns have nothing to release.
  if (!hostkit::InitializeCompanion(companion, LogLine)) {
    fprintf(stderr, "kelvane-demo: KelvaneOpenGL_Initialize refused the record\n");
    return kExitFailed;
  }

  demo::Scene scene = {};
  demo::CreateScene(&scene);
  const GLuint fontTexture = CreateFontTexture();
  // Static because the vertex array is large for a stack. BuildHud resets both counts, so nothing
  // carries over from one frame or run to the next.
  static demo::Hud hud;
  // Frames count from 1, so the last one equals options.frames. Closing the window ends the loop
  // early, and the state report and cleanup below still run.
  for (int frame = 1; frame <= options.frames && hostkit::PumpMessages(); ++frame) {
    demo::DrawScene(scene, frame, window.width, window.height);
    demo::BuildHud(&hud, frame, static_cast<uint32_t>(window.width),
                   static_cast<uint32_t>(window.height), fontTexture, scene.floorTexture);
    // A return of 0 means the companion declined the batch, and the demo draws it at once.
    // Handling batches one by one keeps their order, so text stays on top of the panels whichever
    // side draws them.
    for (int i = 0; i < hud.batchCount; ++i)
      if (companion.DrawBatch(&hud.batches[i]) == 0) hostkit::LegacyDrawBatch(hud.batches[i]);

    const KelvaneOpenGL_FrameInfo info = hostkit::MakeFrameInfo(1);
    companion.OnFrame(&info);

    // Read after OnFrame, so that whatever that call draws is in the picture, and before
    // SwapBuffers, which leaves the back buffer undefined.
    if (frame == options.frames) hostkit::ReadFrame(lastFrame);
    SwapBuffers(window.dc);
  }

  // Queried before Shutdown, while the run it describes is still open. The record goes in zeroed
  // with its size set, and is printed only if the call answers 1.
  KelvaneOpenGL_State state = {};
  state.size = sizeof state;
  if (companion.QueryState(&state) == 1) PrintState(state, modern ? "modern" : "legacy");
  // Ends what InitializeCompanion began, so that a second RunPath can initialize the same loaded
  // library again.
  companion.Shutdown();
  glDeleteTextures(1, &fontTexture);
  demo::DestroyScene(&scene);
  return kExitOk;
}

// Writes the image into the output folder under `name`. A failure is reported here, and the caller
// only has to turn false into an exit code.
bool SavePng(const Options &options, const char *name, const hostkit::Image &image) {
  char path[MAX_PATH];
  snprintf(path, sizeof path, "%s\\%s", options.outDir, name);
  if (!hostkit::WritePng(path, image)) {
    fprintf(stderr, "kelvane-demo: cannot write %s\n", path);
    return false;
  }
  printf("wrote %s\n", path);
  return true;
}

}  // namespace

// Loads the library, opens the window, runs one path or two, saves the pictures and releases
// everything. Once the window exists, failures only set `result` and fall through, so that the
// cleanup at the end is shared.
int main(int argc, char **argv) {
  Options options;
  // Searched before parsing, so --help works even beside an argument that ParseOptions would
  // refuse.
  for (int i = 1; i < argc; ++i)
    if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
      PrintUsage();
      return kExitOk;
    }
  char why[256];
  if (!ParseOptions(argc, argv, &options, why, sizeof why)) {
    fprintf(stderr, "kelvane-demo: %s (--help lists the options)\n", why);
    return kExitUsage;
  }
  // Without buffering, log lines appear at once, in order with those on stderr, and are not lost
  // if the process dies inside a driver.
  setvbuf(stdout, nullptr, _IONBF, 0);
  g_startTick = GetTickCount();
  // The result is ignored because the call also fails when the folder exists. It creates only the
  // last level of a path.
  CreateDirectoryA(options.outDir, nullptr);
  char logPath[MAX_PATH];
  snprintf(logPath, sizeof logPath, "%s\\kelvane-demo.log", options.outDir);
  g_logFile = fopen(logPath, "w");

  char error[512];
  hostkit::Companion companion;
  if (!hostkit::LoadCompanion(L"KelvaneOpenGL.dll", &companion, error, sizeof error)) {
    fprintf(stderr, "kelvane-demo: %s\n", error);
    return kExitLibrary;
  }
  hostkit::GlWindow window;
  if (!hostkit::CreateGlWindow(L"Kelvane overlay demo", options.width, options.height, true, &window, error, sizeof error)) {
    fprintf(stderr, "kelvane-demo: %s\n", error);
    // The library is already loaded at this point, so this exit has to unload it.
    hostkit::UnloadCompanion(&companion);
    return kExitNoContext;
  }

  // Zeroed because all three go to FreeImage at the end, while `second` and `diff` are allocated
  // only for --compare.
  hostkit::Image first = {}, second = {}, diff = {};
  hostkit::AllocateImage(&first, options.width, options.height);
  int result = RunPath(options, companion, window, !options.legacy, &first);
  // One path gives one picture, named after the path that drew it.
  if (result == kExitOk && !options.compare)
    result = SavePng(options, options.legacy ? "frame-legacy.png" : "frame.png", first)
                 ? kExitOk
                 : kExitFailed;
  if (result == kExitOk && options.compare) {
    hostkit::AllocateImage(&second, options.width, options.height);
    hostkit::AllocateImage(&diff, options.width, options.height);
    // The second run uses the same window, size and frame numbers with the modern backend off. The
    // scene depends on the frame number alone, so the two pictures can be compared pixel by pixel.
    result = RunPath(options, companion, window, false, &second);
    if (result == kExitOk) {
      // The factor 16 also stands in the name of the difference file, so change the two together.
      const int largest = hostkit::DiffImages(first, second, &diff, 16);
      printf("\ncompare: largest per-channel difference between the companion's path and the "
             "legacy path: %d of 255\n",
             largest);
      // The chain stops at the first file that cannot be written, and the later ones are then not
      // attempted.
      const bool saved = SavePng(options, "frame-modern.png", first) &&
                         SavePng(options, "frame-legacy.png", second) &&
                         SavePng(options, "frame-diff-x16.png", diff);
      if (!saved) result = kExitFailed;
    }
  }

  hostkit::FreeImage(&first);
  hostkit::FreeImage(&second);
  hostkit::FreeImage(&diff);
  hostkit::DestroyGlWindow(&window);
  hostkit::UnloadCompanion(&companion);
  // Closed after the library is unloaded, because LogLine is the companion's sink and writes to
  // this file.
  if (g_logFile != nullptr) fclose(g_logFile);
  return result;
}
