/*
 * KelvaneOpenGL.h - the host interface of KelvaneOpenGL.dll.
 *
 * The host loads the library, checks it with KelvaneOpenGL_Handshake,
 * initializes it with a log sink, then calls it on its render thread with its
 * own OpenGL context current: KelvaneOpenGL_OnFrame once per frame and
 * KelvaneOpenGL_DrawBatch once per 2D overlay batch. A batch the companion
 * declines (result 0) is drawn by the host's own renderer.
 *
 * Compiles cleanly as C89/C90, C99, C11 and C17 and as C++98, C++11, C++14,
 * C++17 and C++20, with MinGW gcc, clang and clang-cl (MSVC ABI). The layout
 * below is that of a 32-bit x86 process: 4-byte pointers, little-endian
 * words, 4-byte alignment, no holes. The offset checks at the end of this
 * file hold for that layout.
 *
 * Loading: a host that calls LoadLibrary and GetProcAddress uses the PFN_
 * types below. A host that links KelvaneOpenGL.lib defines
 * KELVANE_OPENGL_DLLIMPORT before including this file, so that the calls go
 * straight through the import table.
 */
#ifndef KELVANE_OPENGL_H
#define KELVANE_OPENGL_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define KELVANE_CALL __cdecl
#else
#define KELVANE_CALL
#endif

#if defined(KELVANE_OPENGL_BUILD) && defined(_WIN32)
#define KELVANE_API __declspec(dllexport)
#elif defined(KELVANE_OPENGL_BUILD)
#define KELVANE_API __attribute__((visibility("default")))
#elif defined(KELVANE_OPENGL_DLLIMPORT) && defined(_WIN32)
#define KELVANE_API __declspec(dllimport)
#else
#define KELVANE_API
#endif

/* Version of this header and of the DLL it belongs to (the DLL's version
 * resource carries the same numbers). */
#define KELVANE_OPENGL_VERSION_MAJOR 3
#define KELVANE_OPENGL_VERSION_MINOR 1
#define KELVANE_OPENGL_VERSION_PATCH 0

/* The constants are no macros, so that they are scoped like any other name
 * and a host's own kStateSize in a namespace or a class is untouched: in C
 * they are enumerators, in C++ constants of the type of the words they are
 * compared with. */
#if defined(__cplusplus)
#define KELVANE_CONSTANT(name, value) static const uint32_t name = value##u
#else
#define KELVANE_CONSTANT(name, value) enum { name = value }
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * Constants
 * ------------------------------------------------------------------------ */

/* Interface version: first argument of the handshake and the `version` word
 * of every record. 0x20000 is the first published interface (these six
 * exports and four records). Records grow only by appending fields. */
KELVANE_CONSTANT(kAbiVersion, 0x20000);

/* Lowest host version the handshake accepts (unsigned comparison). */
KELVANE_CONSTANT(kMinHostVersion, 0x60000);

/* Answer of a successful handshake: the same value on every call and in every
 * process. The bytes read "KVGL" in ASCII as a big-endian word. */
KELVANE_CONSTANT(kHandshakeAnswer, 0x4B56474C);

/* Byte size of KelvaneOpenGL_State. */
KELVANE_CONSTANT(kStateSize, 340);

/* Bit of KelvaneOpenGL_BatchInfo.flags: the batch samples its texture. */
KELVANE_CONSTANT(kBatchTextured, 0x1);

/* ------------------------------------------------------------------------
 * Records
 * Every record begins with `size` (the byte size the host built, a minimum)
 * and `version` (exactly kAbiVersion). A record that fails a check is refused
 * whole; the companion never reads or writes past the minimum size.
 * ------------------------------------------------------------------------ */

/* The host's log sink. `line` is one NUL-terminated 8-bit line without a
 * newline, valid only during the call: copy it to keep it. Called
 * synchronously on the thread inside the export. */
typedef void(KELVANE_CALL *KelvaneOpenGL_LogFn)(const char *line);

/* Argument of KelvaneOpenGL_Initialize; minimum size 20. */
typedef struct KelvaneOpenGL_InitInfo {
  uint32_t size;       /* at least 20 */
  uint32_t version;    /* kAbiVersion */
  uint32_t hostData0;  /* host-owned, not interpreted */
  uint32_t hostData1;  /* host-owned, not interpreted */
  KelvaneOpenGL_LogFn logFn; /* must not be null */
} KelvaneOpenGL_InitInfo;

/* Argument of KelvaneOpenGL_OnFrame; minimum size 28. */
typedef struct KelvaneOpenGL_FrameInfo {
  uint32_t size;       /* at least 28 */
  uint32_t version;    /* kAbiVersion */
  uint32_t hostData0;  /* host-owned, never read */
  uint32_t hostData1;  /* host-owned, never read */
  uint32_t hostData2;  /* host-owned; must be non-zero or the frame is ignored */
  uint32_t hostData3;  /* host-owned; must be non-zero or the frame is ignored */
  uint32_t route;      /* reported verbatim in log lines and the state record */
} KelvaneOpenGL_FrameInfo;

/* One vertex of a batch: 20 bytes. Positions are pixels from the upper-left
 * corner of the target area, y growing downwards. The colour is RGBA8,
 * normalised to 0..1; for a textured batch it multiplies the texture sample. */
typedef struct BatchVertex {
  float x;
  float y;
  float u;
  float v;
  uint8_t rgba[4];
} BatchVertex;

/* Argument of KelvaneOpenGL_DrawBatch; minimum size 36. */
typedef struct KelvaneOpenGL_BatchInfo {
  uint32_t size;           /* at least 36 */
  uint32_t version;        /* kAbiVersion */
  uint32_t flags;          /* only kBatchTextured (bit 0) is examined */
  uint32_t texture;        /* GL 2D texture name, read only when textured */
  uint32_t viewportWidth;  /* pixels, non-zero */
  uint32_t viewportHeight; /* pixels, non-zero */
  uint32_t vertexCount;    /* non-zero multiple of 3, at most ModernBackendMaxVertices */
  uint32_t hostData0;      /* host-owned, never read */
  const BatchVertex *vertexData; /* vertexCount vertices; copied before return */
} KelvaneOpenGL_BatchInfo;

/* Filled by KelvaneOpenGL_QueryState; exactly kStateSize (340) bytes. */
typedef struct KelvaneOpenGL_State {
  uint32_t size;           /* 340 */
  uint32_t version;        /* kAbiVersion */
  uint32_t initialized;    /* 1 if initialized at the last accepted frame */
  int32_t frames;          /* frames accepted since Initialize (wrapping) */
  uint32_t route;          /* route of the last accepted frame */
  uint32_t gpuClass;       /* 0 before the first frame, 1 integrated-or-software, 2 dedicated */
  int32_t maxTextureSize;  /* GL_MAX_TEXTURE_SIZE, 0 if unavailable */
  int32_t textureUnits;    /* GL_MAX_TEXTURE_UNITS, 0 if unavailable */
  uint32_t capabilityMask; /* bits 0..6, see kCap* below */
  uint32_t modernActive;   /* 1 if the GL 3.3 backend is ready on the current context */
  int32_t modernDraws;     /* batches drawn by the companion (wrapping) */
  int32_t vertices;        /* vertices drawn by the companion (wrapping) */
  int32_t fallbacks;       /* batches declined to the host (wrapping) */
  char vendor[96];         /* GL_VENDOR, NUL-terminated, "unavailable" if none */
  char renderer[128];      /* GL_RENDERER, same rules */
  char glVersion[64];      /* GL_VERSION, same rules */
} KelvaneOpenGL_State;

/* Bits of KelvaneOpenGL_State.capabilityMask. */
KELVANE_CONSTANT(kCapBufferObjects, 0x01);        /* glGenBuffers resolves */
KELVANE_CONSTANT(kCapFramebufferObject, 0x02);    /* GL_ARB_framebuffer_object */
KELVANE_CONSTANT(kCapShaderObjects, 0x04);        /* glCreateShader resolves */
KELVANE_CONSTANT(kCapAnisotropicFiltering, 0x08); /* GL_EXT_texture_filter_anisotropic */
KELVANE_CONSTANT(kCapTimerQuery, 0x10);           /* GL_ARB_timer_query */
KELVANE_CONSTANT(kCapBufferStorage, 0x20);        /* GL_ARB_buffer_storage */
KELVANE_CONSTANT(kCapDirectStateAccess, 0x40);    /* GL_ARB_direct_state_access */

/* ------------------------------------------------------------------------
 * Exports (cdecl, undecorated names)
 * ------------------------------------------------------------------------ */

/* kHandshakeAnswer when interfaceVersion == kAbiVersion and
 * hostVersion >= kMinHostVersion, else 0. Stateless, any thread. */
KELVANE_API uint32_t KELVANE_CALL KelvaneOpenGL_Handshake(uint32_t interfaceVersion,
                                                          uint32_t hostVersion);
/* 1 initialized; 0 refused (null, size < 20, wrong version, null logFn),
 * nothing changed. May be repeated. */
KELVANE_API int32_t KELVANE_CALL KelvaneOpenGL_Initialize(const KelvaneOpenGL_InitInfo *info);
/* Observes one frame; ignores it silently when not initialized or the record
 * is null, short, of another version or has hostData2/hostData3 zero. */
KELVANE_API void KELVANE_CALL KelvaneOpenGL_OnFrame(const KelvaneOpenGL_FrameInfo *info);
/* 1 and exactly 340 bytes written; 0 and nothing written when the pointer is
 * null, its size is below 340 or the companion is not initialized. */
KELVANE_API int32_t KELVANE_CALL KelvaneOpenGL_QueryState(KelvaneOpenGL_State *state);
/* 1 drawn by the companion; 0 declined: the host draws the batch itself. */
KELVANE_API int32_t KELVANE_CALL KelvaneOpenGL_DrawBatch(const KelvaneOpenGL_BatchInfo *batch);
/* Releases the companion's own GL objects of the current context and forgets
 * the sink. Safe at any time, repeatedly, or without Initialize. */
KELVANE_API void KELVANE_CALL KelvaneOpenGL_Shutdown(void);

/* Function-pointer types for hosts that resolve the exports with
 * GetProcAddress; each behaves as the export of the same name above. */
typedef uint32_t(KELVANE_CALL *PFN_KelvaneOpenGL_Handshake)(uint32_t interfaceVersion,
                                                            uint32_t hostVersion);
typedef int32_t(KELVANE_CALL *PFN_KelvaneOpenGL_Initialize)(const KelvaneOpenGL_InitInfo *info);
typedef void(KELVANE_CALL *PFN_KelvaneOpenGL_OnFrame)(const KelvaneOpenGL_FrameInfo *info);
typedef int32_t(KELVANE_CALL *PFN_KelvaneOpenGL_QueryState)(KelvaneOpenGL_State *state);
typedef int32_t(KELVANE_CALL *PFN_KelvaneOpenGL_DrawBatch)(const KelvaneOpenGL_BatchInfo *batch);
typedef void(KELVANE_CALL *PFN_KelvaneOpenGL_Shutdown)(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ------------------------------------------------------------------------
 * Layout checks, at every language level above: static_assert from C++11
 * and _Static_assert from C11 on, before that a typedef of an array whose
 * size is negative when the check fails. Word and text offsets hold for
 * every pointer width; the sizes of the records with a pointer are checked
 * where pointers have 4 bytes, the interface's own layout.
 * ------------------------------------------------------------------------ */
#if defined(__cplusplus) && \
    (__cplusplus >= 201103L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201103L))
#define KELVANE_STATIC_ASSERT(cond, name) static_assert(cond, #name)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define KELVANE_STATIC_ASSERT(cond, name) _Static_assert(cond, #name)
#else
#define KELVANE_STATIC_ASSERT(cond, name) typedef char KelvaneOpenGL_check_##name[(cond) ? 1 : -1]
#endif

KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_InitInfo, version) == 4, InitInfo_version);
KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_InitInfo, hostData0) == 8, InitInfo_hostData0);
KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_InitInfo, hostData1) == 12, InitInfo_hostData1);
KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_InitInfo, logFn) == 16, InitInfo_logFn);

KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_FrameInfo, hostData2) == 16, FrameInfo_hostData2);
KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_FrameInfo, hostData3) == 20, FrameInfo_hostData3);
KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_FrameInfo, route) == 24, FrameInfo_route);
KELVANE_STATIC_ASSERT(sizeof(KelvaneOpenGL_FrameInfo) == 28, FrameInfo_size);

KELVANE_STATIC_ASSERT(offsetof(BatchVertex, u) == 8, BatchVertex_u);
KELVANE_STATIC_ASSERT(offsetof(BatchVertex, rgba) == 16, BatchVertex_rgba);
KELVANE_STATIC_ASSERT(sizeof(BatchVertex) == 20, BatchVertex_size);

KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_BatchInfo, flags) == 8, BatchInfo_flags);
KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_BatchInfo, texture) == 12, BatchInfo_texture);
KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_BatchInfo, viewportWidth) == 16, BatchInfo_viewportWidth);
KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_BatchInfo, viewportHeight) == 20, BatchInfo_viewportHeight);
KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_BatchInfo, vertexCount) == 24, BatchInfo_vertexCount);
KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_BatchInfo, hostData0) == 28, BatchInfo_hostData0);
KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_BatchInfo, vertexData) == 32, BatchInfo_vertexData);

KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_State, initialized) == 8, State_initialized);
KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_State, frames) == 12, State_frames);
KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_State, route) == 16, State_route);
KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_State, gpuClass) == 20, State_gpuClass);
KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_State, maxTextureSize) == 24, State_maxTextureSize);
KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_State, textureUnits) == 28, State_textureUnits);
KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_State, capabilityMask) == 32, State_capabilityMask);
KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_State, modernActive) == 36, State_modernActive);
KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_State, modernDraws) == 40, State_modernDraws);
KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_State, vertices) == 44, State_vertices);
KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_State, fallbacks) == 48, State_fallbacks);
KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_State, vendor) == 52, State_vendor);
KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_State, renderer) == 148, State_renderer);
KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_State, glVersion) == 276, State_glVersion);
KELVANE_STATIC_ASSERT(sizeof(KelvaneOpenGL_State) == kStateSize, State_size);

KELVANE_STATIC_ASSERT(sizeof(void *) != 4 || sizeof(KelvaneOpenGL_InitInfo) == 20, InitInfo_size);
KELVANE_STATIC_ASSERT(sizeof(void *) != 4 || sizeof(KelvaneOpenGL_BatchInfo) == 36, BatchInfo_size);

#undef KELVANE_STATIC_ASSERT
#undef KELVANE_CONSTANT

#endif /* KELVANE_OPENGL_H */
