// The host's own 3D background, drawn with legacy OpenGL as the game client
// would: a lit, depth-tested spinning cube over a textured checker floor.
#pragma once

#include <windows.h>
#include <GL/gl.h>

namespace demo {

struct Scene {
  GLuint floorTexture;
};

void CreateScene(Scene *scene);
// Draws frame `frame` of the animation; the picture depends on the frame
// number alone, so two runs give the same frames.
void DrawScene(const Scene &scene, int frame, int width, int height);
void DestroyScene(Scene *scene);

}  // namespace demo
