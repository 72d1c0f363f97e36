/*
 * Draws one batch as blended triangles through the fixed-function pipeline, first saving the GL
 * state it changes and restoring it afterwards.
 */
#include "legacy_renderer.h"

#include <windows.h>
#include <GL/gl.h>

namespace hostkit {

void LegacyDrawBatch(const KelvaneOpenGL_BatchInfo &batch) {
  const bool textured = (batch.flags & kBatchTextured) != 0;
  glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT |
               GL_TRANSFORM_BIT);
  // glPushAttrib saves the matrix mode but not the matrices, so each stack gets its own push. The
  // pops run in reverse, modelview first because it is still selected.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // Passing the height as bottom and 0 as top makes y grow downwards.
  glOrtho(0.0, batch.viewportWidth, batch.viewportHeight, 0.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();

  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (textured) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, batch.texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  } else {
    glDisable(GL_TEXTURE_2D);
  }

  glBegin(GL_TRIANGLES);
  for (uint32_t i = 0; i < batch.vertexCount; ++i) {
    const BatchVertex &v = batch.vertexData[i];
    glColor4ub(v.rgba[0], v.rgba[1], v.rgba[2], v.rgba[3]);
    glTexCoord2f(v.u, v.v);
    glVertex2f(v.x, v.y);
  }
  glEnd();

  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
}

}  // namespace hostkit
