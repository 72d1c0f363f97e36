/*
 * Every field's offset and width and every record's size, as one table of
 * 32-bit words in the object's read-only data. Compiled once for the MSVC
 * ABI and once for MinGW; the two tables must be equal byte for byte.
 */
#include "KelvaneOpenGL.h"

/* Expands to two table words, the offset and then the width, with no trailing comma, so each use
   supplies its own. The null pointer is never followed, because sizeof does not evaluate its
   operand. The casts keep each entry at 32 bits whatever the width of size_t. */
#define FIELD(type, field) (uint32_t)offsetof(type, field), (uint32_t)sizeof(((type *)0)->field)

/* C gives a file-scope const array external linkage anyway; in C++ it would be internal without
   this earlier declaration, and an unreferenced table could then be dropped from the object. */
extern const uint32_t kelvane_layout[];
/* Each record gives its sizeof, then one pair per listed field, and the five constants close the
   table. Words carry no names, so a difference is traced by index: the first four records take 11
   + 15 + 11 + 19 words, which puts the sizeof of KelvaneOpenGL_State at word 56, counting from 0.
   A field added to the header needs its own entry here, or at best the record's sizeof shows it.
   The width of logFn follows the pointer size, so only builds of equal pointer width can match. */
const uint32_t kelvane_layout[] = {
  (uint32_t)sizeof(KelvaneOpenGL_InitInfo),
  FIELD(KelvaneOpenGL_InitInfo, size), FIELD(KelvaneOpenGL_InitInfo, version),
  FIELD(KelvaneOpenGL_InitInfo, hostData0), FIELD(KelvaneOpenGL_InitInfo, hostData1),
  FIELD(KelvaneOpenGL_InitInfo, logFn),

  (uint32_t)sizeof(KelvaneOpenGL_FrameInfo),
  FIELD(KelvaneOpenGL_FrameInfo, size), FIELD(KelvaneOpenGL_FrameInfo, version),
  FIELD(KelvaneOpenGL_FrameInfo, hostData0), FIELD(KelvaneOpenGL_FrameInfo, hostData1),
  FIELD(KelvaneOpenGL_FrameInfo, hostData2), FIELD(KelvaneOpenGL_FrameInfo, hostData3),
  FIELD(KelvaneOpenGL_FrameInfo, route),

  (uint32_t)sizeof(BatchVertex),
  FIELD(BatchVertex, x), FIELD(BatchVertex, y), FIELD(BatchVertex, u), FIELD(BatchVertex, v),
  FIELD(BatchVertex, rgba),

  (uint32_t)sizeof(KelvaneOpenGL_BatchInfo),
  FIELD(KelvaneOpenGL_BatchInfo, size), FIELD(KelvaneOpenGL_BatchInfo, version),
  FIELD(KelvaneOpenGL_BatchInfo, flags), FIELD(KelvaneOpenGL_BatchInfo, texture),
  FIELD(KelvaneOpenGL_BatchInfo, viewportWidth), FIELD(KelvaneOpenGL_BatchInfo, viewportHeight),
  FIELD(KelvaneOpenGL_BatchInfo, vertexCount), FIELD(KelvaneOpenGL_BatchInfo, hostData0),
  FIELD(KelvaneOpenGL_BatchInfo, vertexData),

  (uint32_t)sizeof(KelvaneOpenGL_State),
  FIELD(KelvaneOpenGL_State, size), FIELD(KelvaneOpenGL_State, version),
  FIELD(KelvaneOpenGL_State, initialized), FIELD(KelvaneOpenGL_State, frames),
  FIELD(KelvaneOpenGL_State, route), FIELD(KelvaneOpenGL_State, gpuClass),
  FIELD(KelvaneOpenGL_State, maxTextureSize), FIELD(KelvaneOpenGL_State, textureUnits),
  FIELD(KelvaneOpenGL_State, capabilityMask), FIELD(KelvaneOpenGL_State, modernActive),
  FIELD(KelvaneOpenGL_State, modernDraws), FIELD(KelvaneOpenGL_State, vertices),
  FIELD(KelvaneOpenGL_State, fallbacks), FIELD(KelvaneOpenGL_State, vendor),
  FIELD(KelvaneOpenGL_State, renderer), FIELD(KelvaneOpenGL_State, glVersion),

  (uint32_t)kAbiVersion, (uint32_t)kMinHostVersion, (uint32_t)kHandshakeAnswer,
  (uint32_t)kStateSize, (uint32_t)kBatchTextured
};
