/*
 * Builds vertex lists and textures for batches, draws one batch with two renderers and compares
 * the pictures, and lists the GL objects alive in the current context. The vertex builders end in
 * AppendTriangle or the four-colour AppendQuad, which add to the caller's list. Both pictures of a
 * comparison are drawn over the same pixels, so the first is read back before the second is drawn.
 * NewNames reduces two FindLiveNames results, taken around some action, to the names that appeared
 * in between.
 */
#include "batch_support.h"

#include "host_gl.h"
#include "image_compare.h"
#include "legacy_renderer.h"

namespace kvtest {
namespace {

// Low names only: a fresh context hands names out from 1 upwards.
constexpr GLuint kHighestNameScanned = 256;

// Clears the batch's viewport area to `background`, runs `draw`, reads it back.
template <typename Draw>
Image ClearDrawRead(const KelvaneOpenGL_BatchInfo &batch, const Background &background, Draw draw) {
  const int width = static_cast<int>(batch.viewportWidth);
  const int height = static_cast<int>(batch.viewportHeight);
  glViewport(0, 0, width, height);
  glClearColor(background.r, background.g, background.b, background.a);
  // glClear ignores the viewport but obeys an enabled scissor box. Depth and stencil go too, so
  // values left by the first draw cannot reject pixels of the second.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  draw();
  return ReadBackBuffer(width, height);
}

}  // namespace

// The casts keep each sum modulo 256: cell 7 has red 270, stored as 14, green 684, stored as 172,
// and blue 53 + 35 + 170 = 258, stored as 2. Red and green repeat after 256 cells, but blue
// differs there: 170 for cell 0, 30 for cell 256.
Rgba CellColour(uint32_t cell) {
  // Neighbouring cells differ in every channel, so a shifted or missing cell shows.
  return {static_cast<uint8_t>(37 * cell + 11), static_cast<uint8_t>(91 * cell + 47),
          static_cast<uint8_t>(53 * (cell / 7) + 5 * cell + 170), 255};
}

void AppendTriangle(std::vector<BatchVertex> *out, const float (&xy)[3][2], Rgba colour) {
  for (const auto &p : xy) out->push_back({p[0], p[1], 0, 0, {colour.r, colour.g, colour.b, colour.a}});
}

void AppendQuad(std::vector<BatchVertex> *out, float x0, float y0, float x1, float y1, Rgba ul, Rgba ur,
                Rgba lr, Rgba ll) {
  const BatchVertex corners[4] = {
      {x0, y0, 0, 0, {ul.r, ul.g, ul.b, ul.a}},
      {x1, y0, 1, 0, {ur.r, ur.g, ur.b, ur.a}},
      {x1, y1, 1, 1, {lr.r, lr.g, lr.b, lr.a}},
      {x0, y1, 0, 1, {ll.r, ll.g, ll.b, ll.a}},
  };
  // Both triangles share the upper-left to lower-right diagonal, so each half interpolates only
  // its own three corner colours.
  for (int i : {0, 1, 2, 0, 2, 3}) out->push_back(corners[i]);
}

void AppendQuad(std::vector<BatchVertex> *out, float x0, float y0, float x1, float y1, Rgba colour) {
  AppendQuad(out, x0, y0, x1, y1, colour, colour, colour, colour);
}

std::vector<BatchVertex> MakeCellGrid(uint32_t vertexCount, uint32_t columns) {
  std::vector<BatchVertex> vertices;
  vertices.reserve(vertexCount);
  const uint32_t triangles = vertexCount / 3;
  // With 3300 vertices and 64 columns, 1100 triangles make 550 cells: 8 full rows and 38 cells in
  // the ninth. With 9 vertices, t = 2 gives cell 1 its upper-right half only. `columns` must not
  // be 0.
  for (uint32_t t = 0; t < triangles; ++t) {
    const uint32_t cell = t / 2;
    const float x = static_cast<float>(cell % columns);
    const float y = static_cast<float>(cell / columns);
    if (t % 2 == 0)
      AppendTriangle(&vertices, {{x, y}, {x + 1, y}, {x + 1, y + 1}}, CellColour(cell));  // upper-right half
    else
      AppendTriangle(&vertices, {{x, y}, {x + 1, y + 1}, {x, y + 1}}, CellColour(cell));  // lower-left half
  }
  return vertices;
}

GLuint MakeNearestTexture(int width, int height, const std::vector<Rgba> &texels) {
  GLuint texture = 0;
  GLint lastTexture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &lastTexture);
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The unpack settings are saved here because the caller may have its own; row length 0 means
  // rows of exactly `width` texels.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glPopClientAttrib();
  // Only level 0 exists, and the default minifying filter needs mipmaps, so without this the
  // texture would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(lastTexture));
  return texture;
}

Image ExpectDrawnLikeReference(const KelvaneExports &kv, const KelvaneOpenGL_BatchInfo &batch,
                               const Background &background, const std::string &label) {
  int32_t result = -1;
  Image library = ClearDrawRead(batch, background, [&] { result = kv.DrawBatch(&batch); });
  // EXPECT lets the run go on, so a declined batch still gets its picture compared and returned.
  EXPECT_EQ(result, 1) << label << ": the library declined the batch";
  Image reference = ClearDrawRead(batch, background, [&] { hostkit::LegacyDrawBatch(batch); });

  const ImageDifference d = CompareImages(library, reference, kPixelTolerance);
  EXPECT_LE(d.worst, kPixelTolerance)
      << label << ": " << d.pixelsOver << " pixels differ from the reference; worst at (" << d.x << ", " << d.y
      << ") by " << d.worst << ": " << d.detail;
  if (d.worst > kPixelTolerance) {
    const std::string base = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    SavePng(library, base + "-" + label + "-library");
    SavePng(reference, base + "-" + label + "-reference");
  }
  return library;
}

LiveNames FindLiveNames() {
  const HostGl &gl = Gl();
  LiveNames live;
  for (GLuint name = 1; name <= kHighestNameScanned; ++name) {
    // Programs and shaders share one name space, so one list holds both.
    if (gl.IsProgram(name) || gl.IsShader(name)) live.programsAndShaders.push_back(name);
    // A buffer or vertex array name that was generated but never bound does not count as an object
    // yet and is not listed.
    if (gl.IsBuffer(name)) live.buffers.push_back(name);
    if (gl.IsVertexArray(name)) live.vertexArrays.push_back(name);
  }
  return live;
}

LiveNames NewNames(const LiveNames &before, const LiveNames &after) {
  auto missingFrom = [](const std::vector<GLuint> &base, const std::vector<GLuint> &names) {
    std::vector<GLuint> result;
    for (GLuint name : names) {
      bool found = false;
      // Names are compared by number alone, so one deleted and handed out again between the two
      // lists is not reported as new.
      for (GLuint b : base) found = found || b == name;
      if (!found) result.push_back(name);
    }
    return result;
  };
  return {missingFrom(before.programsAndShaders, after.programsAndShaders),
          missingFrom(before.buffers, after.buffers), missingFrom(before.vertexArrays, after.vertexArrays)};
}

GLenum DrainGlErrors() {
  const GLenum first = glGetError();
  // A driver may keep one flag per kind of error; each call takes one. The
  // bound keeps a broken context from looping for ever.
  for (int i = 0; first != GL_NO_ERROR && i < 16; ++i) {
    if (glGetError() == GL_NO_ERROR) break;
  }
  return first;
}

}  // namespace kvtest
