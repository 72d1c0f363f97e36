/*
 * A host's own names that clash with the header's short names, one case per
 * build (-DCLASH_CASE=1..5). With KELVANE_OPENGL_NO_SHORT_NAMES defined each
 * case compiles; without it each must fail, or the case shows nothing. The
 * prefixed names are used throughout: their type must be uint32_t in C and
 * C++ alike, and they must work as case labels and array sizes.
 */
#if CLASH_CASE == 4
#define kAbiVersion 7 /* a host macro defined before the header */
#endif

#include "KelvaneOpenGL.h"

#if CLASH_CASE == 1
struct BatchVertex { /* the host's own vertex */
  int x, y;
};
#elif CLASH_CASE == 2
unsigned kAbiVersion = 3; /* a global of the host */
#elif CLASH_CASE == 3
enum { kStateSize = 64 }; /* an enumerator of the host */
#elif CLASH_CASE == 5
#ifdef __cplusplus
namespace game {
struct BatchVertex {
  float x, y, z;
};
}  // namespace game
using namespace game;
#else
/* C has no namespaces: a host typedef of the same name stands in. */
typedef struct GameVertex { float x, y, z; } BatchVertex;
#endif
#endif

/* The same type in both languages: uint32_t. */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201103L))
template <typename A, typename B> struct SameType { enum { value = 0 }; };
template <typename A> struct SameType<A, A> { enum { value = 1 }; };
#define IS_UINT32(x) SameType<decltype(x), uint32_t>::value
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define IS_UINT32(x) _Generic((x), uint32_t: 1, default: 0)
#else
#define IS_UINT32(x) (sizeof(x) == 4 && (x) - (x) - 1u > 0u)
#endif
typedef char abi_is_uint32[IS_UINT32(KELVANE_OPENGL_ABI_VERSION) ? 1 : -1];
typedef char min_host_is_uint32[IS_UINT32(KELVANE_OPENGL_MIN_HOST_VERSION) ? 1 : -1];
typedef char answer_is_uint32[IS_UINT32(KELVANE_OPENGL_HANDSHAKE_ANSWER) ? 1 : -1];
typedef char state_size_is_uint32[IS_UINT32(KELVANE_OPENGL_STATE_SIZE) ? 1 : -1];
typedef char textured_is_uint32[IS_UINT32(KELVANE_OPENGL_BATCH_TEXTURED) ? 1 : -1];
typedef char cap_is_uint32[IS_UINT32(KELVANE_OPENGL_CAP_DIRECT_STATE_ACCESS) ? 1 : -1];
/* Widened to 64 bits, the complement stays a 32-bit one. */
typedef char complement_is_32_bit[(uint64_t)~KELVANE_OPENGL_CAP_BUFFER_OBJECTS ==
                                          (uint64_t)0xFFFFFFFEu ? 1 : -1];
/* An array size. */
static unsigned char g_stateBytes[KELVANE_OPENGL_STATE_SIZE];

unsigned HostCapabilityIndex(uint32_t bit);
unsigned HostCapabilityIndex(uint32_t bit) {
  switch (bit) {
    case KELVANE_OPENGL_CAP_BUFFER_OBJECTS: return 0;
    case KELVANE_OPENGL_CAP_FRAMEBUFFER_OBJECT: return 1;
    case KELVANE_OPENGL_CAP_SHADER_OBJECTS: return 2;
    case KELVANE_OPENGL_CAP_ANISOTROPIC_FILTERING: return 3;
    case KELVANE_OPENGL_CAP_TIMER_QUERY: return 4;
    case KELVANE_OPENGL_CAP_BUFFER_STORAGE: return 5;
    case KELVANE_OPENGL_CAP_DIRECT_STATE_ACCESS: return 6;
    default: return g_stateBytes[0];
  }
}

unsigned HostUseNames(const KelvaneOpenGL_State *state, const KelvaneOpenGL_BatchVertex *vertex);
unsigned HostUseNames(const KelvaneOpenGL_State *state, const KelvaneOpenGL_BatchVertex *vertex) {
  unsigned result = vertex->rgba[0];
#if CLASH_CASE == 1 && !defined(__cplusplus)
  struct BatchVertex own;
  own.x = 1;
  result += (unsigned)own.x;
#elif CLASH_CASE == 1 || CLASH_CASE == 5
  BatchVertex own;
  own.x = 1;
  result += (unsigned)own.x;
#elif CLASH_CASE == 2
  result += kAbiVersion;
#elif CLASH_CASE == 3
  result += kStateSize;
#elif CLASH_CASE == 4
  result += kAbiVersion;
#endif
  if (state->size == KELVANE_OPENGL_STATE_SIZE && state->version == KELVANE_OPENGL_ABI_VERSION)
    result += KELVANE_OPENGL_BATCH_TEXTURED;
  if (KelvaneOpenGL_Handshake(KELVANE_OPENGL_ABI_VERSION, KELVANE_OPENGL_MIN_HOST_VERSION) ==
      KELVANE_OPENGL_HANDSHAKE_ANSWER)
    result += 2;
  return result;
}
