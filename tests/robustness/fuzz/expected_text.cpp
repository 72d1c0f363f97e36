/*
 * Works out the log lines, GPU class and capability mask the companion should produce, for the
 * checks to compare with what it really sent and stored. The fixed texts are constants; the rest
 * is built from the DriverMirror and the values passed in. A substring search that ignores case
 * decides the GPU class, while an exact word search decides the extension bits. Only the last
 * extension string and its bits are kept between calls, so the functions may be called in any
 * order.
 */
#include "expected_text.h"

#include <stdio.h>
#include <string.h>

namespace kvfuzz {

// The checks compare these texts whole with the received lines, so a single changed space or
// semicolon here fails them.
const char kGreetingLine[] =
    "companion initialized: OpenGL observer + optional GL3.3 overlay batch backend; no "
    "independent hook";
const char kGreetingLine2[] =
    "KelvaneOpenGL: optional GPU path; no game-memory hooks and legacy fallback remains "
    "authoritative.";
const char kShutdownLine[] =
    "companion shutdown: Kelvane-owned OpenGL resources released; game state untouched";
const char kOverlayLine[] =
    "diagnostic overlay enabled: green three-bar badge is drawn at upper-left";
const char kProbeEnabledLine[] = "legacy VBO probe enabled: compatibility-profile badge only";
const char kProbeSkippedLine[] = "legacy VBO probe skipped: active GPU is integrated-or-software";
const char kModernActiveLine[] =
    "modern backend ACTIVE: OpenGL 3.3 shader + dynamic VBO + VAO; Kelvane overlay batches only";
const char kBelow33Line[] =
    "modern backend unavailable: current context is below OpenGL 3.3; legacy renderer retained";
const char kEntryPointsMissingLine[] =
    "modern backend unavailable: required shader/VBO/VAO entry points missing; legacy renderer "
    "retained";
const char kProgramFailedLine[] =
    "modern backend unavailable: GLSL 3.30 program creation failed; legacy renderer retained";
const char kCoreProfileLine[] =
    "core profile context: modern backend and diagnostic badges unavailable; legacy renderer "
    "retained";

namespace {

bool ContainsIgnoringAsciiCase(const std::string &text, const std::string &token) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  // Adding to start, rather than subtracting the sizes, keeps the unsigned bound from wrapping
  // when the token is longer than the text; the loop then never runs.
  for (size_t start = 0; start + token.size() <= text.size(); ++start) {
    size_t i = 0;
    while (i < token.size() && lower(text[start + i]) == lower(token[i])) ++i;
    if (i == token.size()) return true;
  }
  return false;
}

// Compares whole words between blanks, so GL_ARB_timer_query is not found inside a longer name
// that merely begins with it.
bool HasWord(const std::string &text, const std::string &token) {
  size_t start = 0;
  // start may equal the size after a trailing blank: the last word is then empty, and the next
  // step to size + 1 ends the loop.
  while (start <= text.size()) {
    size_t end = text.find_first_of(" \t", start);
    if (end == std::string::npos) end = text.size();
    if (text.compare(start, end - start, token) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool ExpectedDedicated(const DriverMirror &driver) {
  const std::string vendor = TextOrUnavailable(driver, GL_VENDOR);
  const std::string renderer = TextOrUnavailable(driver, GL_RENDERER);
  for (const char *token : {"NVIDIA", "AMD", "ATI"})
    if (ContainsIgnoringAsciiCase(vendor, token)) return true;
  // The renderer needs the longer names: "AMD" without "Radeon" after it counts only in the vendor
  // string.
  for (const char *token : {"NVIDIA", "AMD Radeon", "ATI Radeon"})
    if (ContainsIgnoringAsciiCase(renderer, token)) return true;
  return false;
}

namespace {

// Bits 0x01 and 0x04 are absent because they come from entry points, not from extension names. A
// string with only the timer query and buffer storage names gives 0x10 | 0x20 = 0x30.
uint32_t ExtensionBits(const std::string &extensions) {
  const struct {
    const char *token;
    uint32_t bit;
  } tokens[] = {{"GL_ARB_framebuffer_object", 0x02},
                {"GL_EXT_texture_filter_anisotropic", 0x08},
                {"GL_ARB_timer_query", 0x10},
                {"GL_ARB_buffer_storage", 0x20},
                {"GL_ARB_direct_state_access", 0x40}};
  uint32_t bits = 0;
  for (const auto &t : tokens)
    if (HasWord(extensions, t.token)) bits |= t.bit;
  return bits;
}

}  // namespace

uint32_t ExpectedCapabilityMask(const DriverMirror &driver) {
  uint32_t mask = 0;
  if (Resolves(driver, "glGenBuffers")) mask |= 0x01;
  if (Resolves(driver, "glCreateShader")) mask |= 0x04;
  const char *extensions = DriverString(driver, GL_EXTENSIONS);
  if (extensions == nullptr) return mask;
  // The word search is slow on the long strings the fuzzer hands out (up to
  // 20,000 characters), and runs before every frame run; the strings change
  // far less often.
  static std::string lastExtensions;
  static uint32_t lastBits = ExtensionBits(lastExtensions);
  // Compares the characters, not the pointer, so new text in a reused buffer is noticed. String
  // and bits must change together.
  if (lastExtensions != extensions) {
    lastExtensions = extensions;
    lastBits = ExtensionBits(lastExtensions);
  }
  return mask | lastBits;
}

// size counts a terminating zero as a C field does: 96 keeps at most 95 characters. It must be at
// least 1, since 0 would wrap and cut nothing.
std::string Bounded(const std::string &text, size_t size) { return text.substr(0, size - 1); }

std::string ExpectedContextLine(uint32_t route, bool dedicated, const DriverMirror &driver) {
  const std::string line = "OpenGL context observed route=" + std::to_string(route) +
                           " gpuClass=" + (dedicated ? "dedicated" : "integrated-or-software") +
                           " vendor=" + TextOrUnavailable(driver, GL_VENDOR) +
                           " renderer=" + TextOrUnavailable(driver, GL_RENDERER) +
                           " version=" + TextOrUnavailable(driver, GL_VERSION);
  // The cut falls on the finished line, so a very long vendor can push out the renderer and
  // version.
  return Bounded(line, 512);
}

std::string ExpectedCapabilityLine(int32_t maxTexture, int32_t textureUnits, uint32_t mask,
                                   bool gl33, bool modernEnabled) {
  char hex[16];
  // At least two digits: 0x5 prints as 05. Eight digits, the most a 32-bit mask needs, still fit.
  snprintf(hex, sizeof hex, "%02X", mask);
  return "capabilities maxTexture=" + std::to_string(maxTexture) +
         " textureUnits=" + std::to_string(textureUnits) + " mask=0x" + hex +
         " gl33=" + (gl33 ? "yes" : "no") + " modernEnabled=" + (modernEnabled ? "yes" : "no");
}

std::string ExpectedHeartbeatLine(uint32_t frames, uint32_t route, bool gl33Backend,
                                  uint32_t draws, uint32_t vertices, uint32_t fallbacks) {
  // Counters print as signed 32-bit numbers, so 0xFFFFFFFF reads -1; the route stays unsigned.
  auto signedText = [](uint32_t value) { return std::to_string(static_cast<int32_t>(value)); };
  return "frame heartbeat frames=" + signedText(frames) + " route=" + std::to_string(route) +
         " backend=" + (gl33Backend ? "gl33" : "legacy") + " modernDraws=" + signedText(draws) +
         " vertices=" + signedText(vertices) + " fallbacks=" + signedText(fallbacks);
}

}  // namespace kvfuzz
