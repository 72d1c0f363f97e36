// The probe badge: the diagnostic badge's shape in blue, drawn from a static
// buffer object with fixed-function client arrays, which shows that the
// buffer-object path of a compatibility-profile context works. The buffer is
// made and filled once per context, kept in the context's record, and
// deleted only while that context is current; the host's scissor applies to
// it.
#include "gl/context_records.h"
#include "gl/gl_api.h"
#include "overlay/badges.h"
#include "overlay/pixel_space.h"

namespace kv {

const ProbeBadgeVertex kProbeBadgeVertices[16] = {
    {14, 14, 10, 20, 35, 210},   {48, 14, 10, 20, 35, 210},   {48, 48, 10, 20, 35, 210},
    {14, 48, 10, 20, 35, 210},   {19, 20, 74, 182, 255, 255}, {43, 20, 74, 182, 255, 255},
    {43, 24, 74, 182, 255, 255}, {19, 24, 74, 182, 255, 255}, {19, 29, 74, 182, 255, 255},
    {39, 29, 74, 182, 255, 255}, {39, 33, 74, 182, 255, 255}, {19, 33, 74, 182, 255, 255},
    {19, 38, 74, 182, 255, 255}, {34, 38, 74, 182, 255, 255}, {34, 42, 74, 182, 255, 255},
    {19, 42, 74, 182, 255, 255},
};
static_assert(sizeof kProbeBadgeVertices == 192, "the probe table is uploaded byte for byte");

namespace {

constexpr GLint kMinViewport = 64;
constexpr GLsizei kStride = sizeof(ProbeBadgeVertex);

bool LegacyBufferApiLoaded() {
  const LegacyBufferApi &api = g_legacyBuffers;
  return api.glGenBuffers != nullptr && api.glBindBuffer != nullptr &&
         api.glBufferData != nullptr && api.glDeleteBuffers != nullptr;
}

// Makes and fills the buffer in the current context's claimed record; false
// when the driver gives no buffer name.
bool CreateProbeBuffer(ContextRecord &record) {
  g_legacyBuffers.glGenBuffers(1, &record.probeVbo);
  if (record.probeVbo == 0) return false;

  GLint lastArrayBuffer = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &lastArrayBuffer);
  g_legacyBuffers.glBindBuffer(GL_ARRAY_BUFFER, record.probeVbo);
  g_legacyBuffers.glBufferData(GL_ARRAY_BUFFER, sizeof kProbeBadgeVertices, kProbeBadgeVertices,
                               GL_STATIC_DRAW);
  g_legacyBuffers.glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(lastArrayBuffer));
  return true;
}

}  // namespace

void ReleaseLegacyProbeBuffer(ContextRecord &record) {
  if (record.probeVbo != 0 && g_legacyBuffers.glDeleteBuffers != nullptr)
    g_legacyBuffers.glDeleteBuffers(1, &record.probeVbo);
  record.probeVbo = 0;
  record.probeLabelled = 0;
}

void DrawLegacyProbeBadge() {
  const BadgeFrame frame = QueryBadgeFrame();
  if (frame.viewport[2] < kMinViewport || frame.viewport[3] < kMinViewport) return;

  HGLRC current = wglGetCurrentContext();
  if (current == nullptr) return;
  if (!LegacyBufferApiLoaded() && !LoadLegacyBufferApi()) return;
  ContextRecord *record = ClaimContextRecord(current, true);
  if (record == nullptr) return;
  if (record->probeVbo == 0 && !CreateProbeBuffer(*record)) {
    ReleaseContextRecord(record);
    return;
  }

  glPushAttrib(kBadgeAttribMask);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  PushPixelSpace(frame);
  const DebugAnnotationApi *debug = BadgeAnnotations();
  if (debug != nullptr && record->probeLabelled == 0) {
    // The buffer exists: it was bound when it was filled.
    LabelObject(*debug, GL_BUFFER, record->probeVbo, "KelvaneOpenGL probe buffer");
    record->probeLabelled = 1;
  }
  const DebugAnnotationApi *group = PushAnnotationGroup(debug, "KelvaneOpenGL probe badge");

  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  GLint lastArrayBuffer = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &lastArrayBuffer);
  g_legacyBuffers.glBindBuffer(GL_ARRAY_BUFFER, record->probeVbo);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(2, GL_FLOAT, kStride, reinterpret_cast<const void *>(0));
  glColorPointer(4, GL_UNSIGNED_BYTE, kStride, reinterpret_cast<const void *>(8));
  glDrawArrays(GL_QUADS, 0, 16);
  g_legacyBuffers.glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(lastArrayBuffer));

  PopAnnotationGroup(group);
  PopPixelSpace(frame);
  glPopClientAttrib();
  glPopAttrib();
  ReleaseContextRecord(record);
}

}  // namespace kv
