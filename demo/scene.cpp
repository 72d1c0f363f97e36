/*
 * Draws a lit, turning cube over a checkered floor with fixed-function OpenGL. CreateScene makes
 * the floor texture, which DrawScene uses and the HUD borrows for its tile, and DestroyScene
 * deletes it; all of them need the context to be current. DrawScene sets its matrices, lights and
 * depth test anew for every frame, so it does not rely on what the overlay left in them.
 */
#include "scene.h"

#include <math.h>

namespace demo {

namespace {

constexpr int kFloorTextureSize = 64;

void SetPerspective(double fovYDegrees, double aspect, double zNear, double zFar) {
  // Dividing by 360 instead of 180 gives half the angle in radians. For 60 degrees and zNear 0.1,
  // top is 0.1 * tan(30 degrees), about 0.058.
  const double top = zNear * tan(fovYDegrees * 3.14159265358979 / 360.0);
  const double right = top * aspect;
  glFrustum(-right, right, -top, top, zNear, zFar);
}

void DrawFloor(GLuint texture) {
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  glColor3f(1.0f, 1.0f, 1.0f);
  glNormal3f(0.0f, 1.0f, 0.0f);
  glBegin(GL_QUADS);
  // The corners run counter-clockwise seen from above, so face culling keeps the floor.
  // Coordinates up to 8 repeat the texture eight times over 16 units, one copy every 2 units.
  glTexCoord2f(0.0f, 0.0f); glVertex3f(-8.0f, -1.0f, -8.0f);
  glTexCoord2f(0.0f, 8.0f); glVertex3f(-8.0f, -1.0f, 8.0f);
  glTexCoord2f(8.0f, 8.0f); glVertex3f(8.0f, -1.0f, 8.0f);
  glTexCoord2f(8.0f, 0.0f); glVertex3f(8.0f, -1.0f, -8.0f);
  glEnd();
  // The cube has no texture coordinates and must be drawn untextured.
  glDisable(GL_TEXTURE_2D);
}

void DrawCube() {
  struct Face {
    GLfloat normal[3];
    GLfloat corners[4][3];
  };
  // Each face lists its corners counter-clockwise seen from outside; with culling on, a face in
  // the other order would vanish.
  static const Face kFaces[6] = {
      {{0, 0, 1}, {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}},
      {{0, 0, -1}, {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}}},
      {{1, 0, 0}, {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}}},
      {{-1, 0, 0}, {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}},
      {{0, 1, 0}, {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}}},
      {{0, -1, 0}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}},
  };
  glColor3f(0.85f, 0.45f, 0.2f);
  glBegin(GL_QUADS);
  for (const Face &f : kFaces) {
    glNormal3fv(f.normal);
    for (const auto &c : f.corners) glVertex3fv(c);
  }
  glEnd();
}

}  // namespace

void CreateScene(Scene *scene) {
  static GLubyte pixels[kFloorTextureSize][kFloorTextureSize][3];
  for (int y = 0; y < kFloorTextureSize; ++y)
    for (int x = 0; x < kFloorTextureSize; ++x) {
      // Squares are 8 texels wide. At x = 10, y = 3 the sum is 1 + 0, which is odd, so the texel
      // is dark.
      const bool light = ((x / 8) + (y / 8)) % 2 == 0;
      pixels[y][x][0] = light ? 170 : 60;
      pixels[y][x][1] = light ? 175 : 70;
      pixels[y][x][2] = light ? 160 : 80;
    }
  glGenTextures(1, &scene->floorTexture);
  glBindTexture(GL_TEXTURE_2D, scene->floorTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // Rows are packed without padding. At 64 texels they take 192 bytes, which suits the default
  // alignment of 4 too, but other sizes may not.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kFloorTextureSize, kFloorTextureSize, 0, GL_RGB,
               GL_UNSIGNED_BYTE, pixels);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void DrawScene(const Scene &scene, int frame, int width, int height) {
  glViewport(0, 0, width, height);
  glClearColor(0.10f, 0.14f, 0.22f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  SetPerspective(60.0, static_cast<double>(width) / height, 0.1, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0.0f, -0.5f, -6.0f);
  // The last call applies first: the scene is tilted, then moved away from the eye.
  glRotatef(20.0f, 1.0f, 0.0f, 0.0f);

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
  const GLfloat lightPosition[4] = {3.0f, 5.0f, 4.0f, 0.0f};
  const GLfloat ambient[4] = {0.25f, 0.25f, 0.3f, 1.0f};
  // The position is transformed by the current matrix, so setting it before the cube's rotation
  // keeps the light still. Its fourth component, 0, makes it a direction.
  glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);

  DrawFloor(scene.floorTexture);
  glPushMatrix();
  // At 1.5 degrees a frame, a full turn takes 240 frames.
  glRotatef(static_cast<float>(frame) * 1.5f, 0.0f, 1.0f, 0.0f);
  glRotatef(static_cast<float>(frame) * 0.7f, 1.0f, 0.0f, 0.0f);
  DrawCube();
  glPopMatrix();

  // The host leaves lighting and depth test on, as a game client often does;
  // the overlay paths must cope with that.
}

void DestroyScene(Scene *scene) {
  // OpenGL ignores texture 0, so clearing the field makes a repeated call do nothing.
  glDeleteTextures(1, &scene->floorTexture);
  scene->floorTexture = 0;
}

}  // namespace demo
