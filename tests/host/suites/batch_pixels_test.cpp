// The pictures the library draws for host batches, on the real driver: each
// batch of the table is drawn by the library and by the host's legacy
// immediate-mode renderer over the same background and the two pictures must
// agree pixel for pixel; a few pixels per case are also checked
// against colours worked out by hand, so that both paths being wrong in the
// same way cannot pass.
//
// Geometry lies on whole pixels and texels cover whole pixel blocks, so pixel
// centres never sit on a texel edge and both paths cover the same pixels.
#include <ostream>
#include <string>
#include <vector>

#include "batch_support.h"
#include "host_gl.h"

namespace kvtest {
namespace {

const Rgba kWhite = {255, 255, 255, 255};

// A 4 x 4 texture, rows from t = 0; one texel is half transparent.
const std::vector<Rgba> kTexels = {
    {255, 0, 0, 255},    {0, 255, 0, 255},    {0, 0, 255, 255},     {255, 255, 255, 255},
    {255, 255, 0, 255},  {0, 255, 255, 255},  {255, 0, 255, 255},   {128, 128, 128, 255},
    {255, 128, 0, 255},  {0, 0, 0, 255},      {64, 200, 90, 128},   {10, 20, 30, 255},
    {200, 100, 50, 255}, {50, 100, 200, 255}, {100, 200, 50, 255},  {240, 230, 220, 255},
};

struct Anchor {
  int x, y;  // pixel, rows from the top of the viewport
  Rgba rgb;  // expected colour; alpha is not checked
};

struct PixelCase {
  const char *name;
  uint32_t width, height;
  Background background;
  uint32_t flags;  // the texture named is always the 4 x 4 one
  std::vector<BatchVertex> (*build)();
  std::vector<Anchor> anchors;
};

void PrintTo(const PixelCase &c, std::ostream *os) { *os << c.name; }

std::vector<BatchVertex> UntexturedOpaque() {
  std::vector<BatchVertex> v;
  AppendQuad(&v, 8, 8, 40, 24, {255, 0, 0, 255});
  AppendTriangle(&v, {{44, 8}, {60, 8}, {44, 40}}, {0, 255, 0, 255});
  return v;
}

std::vector<BatchVertex> HalfTransparent() {
  std::vector<BatchVertex> v;
  AppendQuad(&v, 8, 8, 56, 56, {255, 255, 0, 128});
  // Drawn second, so it is blended over the first quad.
  AppendQuad(&v, 24, 24, 40, 40, {255, 0, 0, 64});
  return v;
}

std::vector<BatchVertex> TexturedNearest() {
  std::vector<BatchVertex> v;
  AppendQuad(&v, 8, 8, 40, 40, kWhite);
  return v;
}

std::vector<BatchVertex> ColourModulatesTexture() {
  std::vector<BatchVertex> v;
  AppendQuad(&v, 8, 8, 40, 40, {128, 255, 64, 255});
  AppendQuad(&v, 44, 8, 60, 40, {255, 0, 0, 255}, {0, 255, 0, 200}, {0, 0, 255, 100}, {255, 255, 255, 30});
  return v;
}

std::vector<BatchVertex> TouchesViewportEdges() {
  std::vector<BatchVertex> v;
  AppendQuad(&v, 0, 0, 64, 48, {0, 255, 0, 128});
  AppendTriangle(&v, {{0, 0}, {16, 0}, {0, 16}}, {0, 0, 255, 255});
  AppendTriangle(&v, {{64, 48}, {48, 48}, {64, 32}}, kWhite);
  return v;
}

std::vector<BatchVertex> NonSquareViewport() {
  std::vector<BatchVertex> v;
  AppendQuad(&v, 0, 0, 20, 12, {255, 0, 0, 255});
  AppendQuad(&v, 140, 36, 160, 48, {0, 0, 255, 255});
  AppendQuad(&v, 70, 20, 90, 28, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, kWhite);
  return v;
}

const PixelCase kCases[] = {
    // Flags with every bit but bit 0 set: untextured, although a texture is named.
    {"UntexturedOpaque", 64, 64, {0.1f, 0.2f, 0.3f, 1}, 0xFFFFFFFEu, UntexturedOpaque,
     {{10, 10, {255, 0, 0, 255}}, {20, 30, {26, 51, 77, 255}}, {45, 9, {0, 255, 0, 255}}}},
    {"HalfTransparentOverBackground", 64, 64, {0, 0, 1, 1}, 0, HalfTransparent,
     {{12, 12, {128, 128, 127, 255}}, {32, 32, {160, 96, 95, 255}}, {2, 2, {0, 0, 255, 255}}}},
    // Only the lowest byte of the flags counts: bit 0 set there, textured.
    {"TexturedNearest", 64, 64, {0, 0, 0, 1}, 0xABCDEF01u, TexturedNearest,
     {{9, 9, {255, 0, 0, 255}}, {17, 9, {0, 255, 0, 255}}, {38, 17, {128, 128, 128, 255}},
      {38, 38, {240, 230, 220, 255}}}},
    {"VertexColourModulatesTexture", 64, 64, {0.5f, 0.5f, 0.5f, 1}, 1, ColourModulatesTexture,
     {{9, 9, {128, 0, 0, 255}}, {17, 9, {0, 255, 0, 255}}, {25, 9, {0, 0, 64, 255}},
      {38, 17, {64, 128, 32, 255}}}},
    {"TouchesViewportEdges", 64, 48, {1, 0, 0, 1}, 0, TouchesViewportEdges,
     {{0, 0, {0, 0, 255, 255}}, {63, 47, {255, 255, 255, 255}}, {63, 0, {127, 128, 0, 255}},
      {0, 47, {127, 128, 0, 255}}}},
    {"NonSquareViewport", 160, 48, {0, 0.25f, 0, 1}, 0, NonSquareViewport,
     {{1, 1, {255, 0, 0, 255}}, {159, 47, {0, 0, 255, 255}}, {10, 40, {0, 64, 0, 255}},
      {150, 5, {0, 64, 0, 255}}}},
};

void ExpectAnchors(const Image &image, const std::vector<Anchor> &anchors) {
  for (const Anchor &a : anchors) {
    const uint8_t *p = image.At(a.x, a.y);
    const uint8_t want[3] = {a.rgb.r, a.rgb.g, a.rgb.b};
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_NEAR(p[ch], want[ch], kPixelTolerance)
          << "pixel (" << a.x << ", " << a.y << ") channel " << ch << " of the library's picture";
    }
  }
}

// Pixels of exactly `colour` outside [x0, x1) x [y0, y1) (rows from the top),
// plus pixels inside it of another colour.
int MisplacedPixels(const Image &image, Rgba colour, int x0, int y0, int x1, int y1) {
  int misplaced = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint8_t *p = image.At(x, y);
      const bool isColour = p[0] == colour.r && p[1] == colour.g && p[2] == colour.b;
      const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
      misplaced += isColour != inside ? 1 : 0;
    }
  }
  return misplaced;
}

class BatchPixels : public KelvaneGlTest, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(BatchPixels, MatchesTheLegacyRenderer) {
  const PixelCase &c = GetParam();
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  const GLuint texture = MakeNearestTexture(4, 4, kTexels);
  const std::vector<BatchVertex> vertices = c.build();
  KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, c.width, c.height);
  batch.flags = c.flags;
  batch.texture = texture;

  ExpectAnchors(ExpectDrawnLikeReference(kv(), batch, c.background, c.name), c.anchors);
  glDeleteTextures(1, &texture);
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchPixels, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PixelCase> &info) { return std::string(info.param.name); });

const Rgba kRed = {255, 0, 0, 255};

// The library leaves the viewport and the scissor test to the host: a batch
// covering its whole target area lands in the host's viewport, cut by the
// host's scissor box.
TEST_F(BatchPixels, HostViewportAndScissorApply) {
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  std::vector<BatchVertex> vertices;
  AppendQuad(&vertices, 0, 0, 64, 64, kRed);
  const KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, 64, 64);

  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glViewport(16, 8, 64, 64);
  glEnable(GL_SCISSOR_TEST);
  glScissor(24, 16, 32, 40);  // inside the viewport; window rows 16..55 from the bottom
  ASSERT_EQ(kv().DrawBatch(&batch), 1);
  glDisable(GL_SCISSOR_TEST);

  const Image image = ReadBackBuffer(kWidth, kHeight);
  const int misplaced = MisplacedPixels(image, kRed, 24, kHeight - 56, 56, kHeight - 16);
  EXPECT_EQ(misplaced, 0) << "red pixels outside the scissor box, or box pixels not red";
  if (misplaced != 0) SavePng(image, CurrentTestName());
}

// A target width of 2^31 is an unsigned size: x = 2^30 is its middle. Read as
// a signed number it would put the quad far off to the left.
TEST_F(BatchPixels, ViewportWidthOf2To31IsUnsigned) {
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  std::vector<BatchVertex> vertices;
  AppendQuad(&vertices, 1073741824.0f, 16, 1610612736.0f, 48, kRed);  // 2^30 .. 2^30 + 2^29
  const KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, 0x80000000u, 64);

  glViewport(0, 0, 64, 64);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_EQ(kv().DrawBatch(&batch), 1);
  const Image image = ReadBackBuffer(64, 64);
  EXPECT_EQ(MisplacedPixels(image, kRed, 32, 16, 48, 48), 0) << "the quad should cover columns 32..47";
}

// A textured batch samples unit 0 even when the host has another unit active
// with other textures bound on both units.
TEST_F(BatchPixels, TexturedBatchWithAnotherUnitActive) {
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  const GLuint texture = MakeNearestTexture(4, 4, kTexels);
  const GLuint hostTextures[2] = {MakeNearestTexture(1, 1, {{0, 0, 255, 255}}),
                                  MakeNearestTexture(1, 1, {{255, 255, 0, 255}})};
  glBindTexture(GL_TEXTURE_2D, hostTextures[0]);
  Gl().ActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, hostTextures[1]);

  std::vector<BatchVertex> vertices;
  AppendQuad(&vertices, 8, 8, 40, 40, kWhite);
  KelvaneOpenGL_BatchInfo batch = MakeBatchInfo(vertices, 64, 64);
  batch.flags = kBatchTextured;
  batch.texture = texture;
  glViewport(0, 0, 64, 64);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_EQ(kv().DrawBatch(&batch), 1);

  ExpectAnchors(ReadBackBuffer(64, 64),
                {{9, 9, {255, 0, 0, 255}}, {17, 9, {0, 255, 0, 255}}, {38, 38, {240, 230, 220, 255}}});
  Gl().ActiveTexture(GL_TEXTURE0);
  glDeleteTextures(2, hostTextures);
  glDeleteTextures(1, &texture);
}

}  // namespace
}  // namespace kvtest
