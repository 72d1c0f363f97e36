// The two GLSL 3.30 shader texts of the modern backend, handed to the driver
// byte for byte. The vertex shader maps pixel positions (origin top-left, y
// down) to clip space; the fragment shader multiplies the vertex colour by the
// texture sample when uTextured is set.
#include "modern/backend.h"

namespace kv {

const char kModernVertexShaderSource[] =
    "#version 330\n"
    "in vec2 aPos;\n"
    "in vec2 aUV;\n"
    "in vec4 aColor;\n"
    "uniform vec2 uViewport;\n"
    "out vec2 vUV;\n"
    "out vec4 vColor;\n"
    "void main(){\n"
    "  vec2 p=vec2((aPos.x/uViewport.x)*2.0-1.0,1.0-(aPos.y/uViewport.y)*2.0);\n"
    "  gl_Position=vec4(p,0.0,1.0); vUV=aUV; vColor=aColor;\n"
    "}\n";

const char kModernFragmentShaderSource[] =
    "#version 330\n"
    "in vec2 vUV;\n"
    "in vec4 vColor;\n"
    "uniform sampler2D uTexture;\n"
    "uniform int uTextured;\n"
    "out vec4 FragColor;\n"
    "void main(){ vec4 c=vColor; if(uTextured!=0) c*=texture(uTexture,vUV); FragColor=c; }\n";

}  // namespace kv
