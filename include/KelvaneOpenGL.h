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
 * C++17 and C++20, with MinGW gcc, clang and clang-cl (MSVC ABI). The DLL
 * comes for 32-bit (x86) and 64-bit (x64) processes. Every word is
 * little-endian and naturally aligned, with no holes between fields. The
 * records differ between the two only where a pointer is stored:
 *
 *   record                    x86: size, pointer field   x64: size, pointer field
 *   KelvaneOpenGL_InitInfo    20, logFn 16..19           24, logFn 16..23
 *   KelvaneOpenGL_BatchInfo   36, vertexData 32..35      40, vertexData 32..39
 *   KelvaneOpenGL_FrameInfo   28 on both
 *   KelvaneOpenGL_BatchVertex 20 on both
 *   KelvaneOpenGL_State       340 on both
 *
 * The offset and size checks at the end of this file hold for both.
 *
 * Names: every name of this header begins with KelvaneOpenGL_, PFN_KelvaneOpenGL_,
 * KELVANE_OPENGL_ or KELVANE_, except the short names of the constants
 * (kAbiVersion, ..., kCap*) and of the vertex (BatchVertex), kept for hosts
 * written against release 3.1 in every 3.x release, removed no earlier than
 * 4.0.0. A host defines KELVANE_OPENGL_NO_SHORT_NAMES
 * before including this file (best for the whole project) to remove them.
 *
 * Loading: a host that calls LoadLibrary and GetProcAddress uses the PFN_
 * types below. A host that links KelvaneOpenGL.lib defines
 * KELVANE_OPENGL_DLLIMPORT as 1 before including this file, so that the calls
 * go straight through the import table. Whoever defines it, defines it as 1:
 * the project, with "#define KELVANE_OPENGL_DLLIMPORT 1" or on the command
 * line (-DKELVANE_OPENGL_DLLIMPORT or /DKELVANE_OPENGL_DLLIMPORT, which mean
 * 1), and the CMake package's target KelvaneOpenGL::KelvaneOpenGL, which
 * passes KELVANE_OPENGL_DLLIMPORT=1. Identical definitions may meet without
 * a "macro redefined" warning; an empty "#define KELVANE_OPENGL_DLLIMPORT"
 * beside one of the others is a redefinition. Only whether it is defined
 * counts here.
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
 * resource carries the same numbers). A patch release only fixes; a minor
 * one only adds (appended record fields, exports, settings keys), so any DLL
 * of the same major version and at least this minor one serves a game built
 * against this header; a major release changes the interface version.
 * docs/compatibility.md in the package says what each DLL gives each game. */
#define KELVANE_OPENGL_VERSION_MAJOR 3
#define KELVANE_OPENGL_VERSION_MINOR 3
#define KELVANE_OPENGL_VERSION_PATCH 0

/* ------------------------------------------------------------------------
 * Constants
 * Each is an integer constant expression of type unsigned int, which is
 * uint32_t wherever this header compiles (checked at the end of the file),
 * with the same type and value in C and C++: usable in case labels, array
 * sizes and #if, and compared with the records' words without a sign change.
 * ------------------------------------------------------------------------ */

/* Interface version: first argument of the handshake and the `version` word
 * of every record, compared exactly. 0x20000 is the first published
 * interface (these six exports and four records), that of every 3.x release.
 * It changes, with the major release version, only when an existing export,
 * field or constant changes its meaning or goes away; fields appended to a
 * record and new exports leave it as it is. */
#define KELVANE_OPENGL_ABI_VERSION 0x20000u

/* Lowest host version the handshake accepts (unsigned comparison). The host
 * passes its own version number as hostVersion; it must be at least this. */
#define KELVANE_OPENGL_MIN_HOST_VERSION 0x60000u

/* Answer of a successful handshake: the same value on every call and in every
 * process. The bytes read "KVGL" in ASCII as a big-endian word. */
#define KELVANE_OPENGL_HANDSHAKE_ANSWER 0x4B56474Cu

/* Byte size of KelvaneOpenGL_State. */
#define KELVANE_OPENGL_STATE_SIZE 340u

/* Bit of KelvaneOpenGL_BatchInfo.flags: the batch samples its texture. */
#define KELVANE_OPENGL_BATCH_TEXTURED 0x1u

/* Bits of KelvaneOpenGL_State.capabilityMask. */
#define KELVANE_OPENGL_CAP_BUFFER_OBJECTS 0x01u         /* glGenBuffers resolves */
#define KELVANE_OPENGL_CAP_FRAMEBUFFER_OBJECT 0x02u     /* GL_ARB_framebuffer_object */
#define KELVANE_OPENGL_CAP_SHADER_OBJECTS 0x04u         /* glCreateShader resolves */
#define KELVANE_OPENGL_CAP_ANISOTROPIC_FILTERING 0x08u  /* GL_EXT_texture_filter_anisotropic */
#define KELVANE_OPENGL_CAP_TIMER_QUERY 0x10u            /* GL_ARB_timer_query */
#define KELVANE_OPENGL_CAP_BUFFER_STORAGE 0x20u         /* GL_ARB_buffer_storage */
#define KELVANE_OPENGL_CAP_DIRECT_STATE_ACCESS 0x40u    /* GL_ARB_direct_state_access */

/* The short names of release 3.1, unless the host opts out. They are no
 * macros, so that they are scoped like any other name and a host's own
 * kStateSize in a namespace or a class is untouched: in C they are (int)
 * enumerators as before, in C++ uint32_t constants. */
#if !defined(KELVANE_OPENGL_NO_SHORT_NAMES)
#if defined(__cplusplus)
#define KELVANE_SHORT_NAME(name, value) static const uint32_t name = value
#else
#define KELVANE_SHORT_NAME(name, value) enum { name = value }
#endif
KELVANE_SHORT_NAME(kAbiVersion, KELVANE_OPENGL_ABI_VERSION);
KELVANE_SHORT_NAME(kMinHostVersion, KELVANE_OPENGL_MIN_HOST_VERSION);
KELVANE_SHORT_NAME(kHandshakeAnswer, KELVANE_OPENGL_HANDSHAKE_ANSWER);
KELVANE_SHORT_NAME(kStateSize, KELVANE_OPENGL_STATE_SIZE);
KELVANE_SHORT_NAME(kBatchTextured, KELVANE_OPENGL_BATCH_TEXTURED);
KELVANE_SHORT_NAME(kCapBufferObjects, KELVANE_OPENGL_CAP_BUFFER_OBJECTS);
KELVANE_SHORT_NAME(kCapFramebufferObject, KELVANE_OPENGL_CAP_FRAMEBUFFER_OBJECT);
KELVANE_SHORT_NAME(kCapShaderObjects, KELVANE_OPENGL_CAP_SHADER_OBJECTS);
KELVANE_SHORT_NAME(kCapAnisotropicFiltering, KELVANE_OPENGL_CAP_ANISOTROPIC_FILTERING);
KELVANE_SHORT_NAME(kCapTimerQuery, KELVANE_OPENGL_CAP_TIMER_QUERY);
KELVANE_SHORT_NAME(kCapBufferStorage, KELVANE_OPENGL_CAP_BUFFER_STORAGE);
KELVANE_SHORT_NAME(kCapDirectStateAccess, KELVANE_OPENGL_CAP_DIRECT_STATE_ACCESS);
#undef KELVANE_SHORT_NAME
/* The vertex keeps its 3.1 tag, which C++ hosts' forward declarations and
 * mangled names use. */
#define KELVANE_VERTEX_TAG BatchVertex
#else
#define KELVANE_VERTEX_TAG KelvaneOpenGL_BatchVertex
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * Records
 * Every record begins with `size` (the byte size the host built, at least
 * the minimum given below) and `version` (exactly KELVANE_OPENGL_ABI_VERSION).
 * A record that fails a check is refused whole. Records grow only by fields
 * appended at the end, under the same interface version: the DLL reads no
 * byte past what the host's `size` covers and treats a field beyond it as
 * absent, and of a larger record it reads only the fields it knows. This
 * DLL reads and writes nothing past the fields below.
 * ------------------------------------------------------------------------ */

/* The host's log sink. `line` is one NUL-terminated 8-bit line without a
 * newline, valid only during the call: copy it to keep it. Called
 * synchronously on the thread inside the export. */
typedef void(KELVANE_CALL *KelvaneOpenGL_LogFn)(const char *line);

/* Argument of KelvaneOpenGL_Initialize; minimum size 20 (x86), 24 (x64):
 * where logFn ends. */
typedef struct KelvaneOpenGL_InitInfo {
  uint32_t size;       /* at least 20 (x86), 24 (x64) */
  uint32_t version;    /* KELVANE_OPENGL_ABI_VERSION */
  uint32_t hostData0;  /* host-owned, not interpreted */
  uint32_t hostData1;  /* host-owned, not interpreted */
  KelvaneOpenGL_LogFn logFn; /* must not be null; offset 16 on both */
} KelvaneOpenGL_InitInfo;

/* Argument of KelvaneOpenGL_OnFrame; minimum size 28. */
typedef struct KelvaneOpenGL_FrameInfo {
  uint32_t size;       /* at least 28 */
  uint32_t version;    /* KELVANE_OPENGL_ABI_VERSION */
  uint32_t hostData0;  /* host-owned, never read */
  uint32_t hostData1;  /* host-owned, never read */
  uint32_t hostData2;  /* host-owned; must be non-zero or the frame is ignored */
  uint32_t hostData3;  /* host-owned; must be non-zero or the frame is ignored */
  uint32_t route;      /* reported verbatim in log lines and the state record */
} KelvaneOpenGL_FrameInfo;

/* One vertex of a batch: 20 bytes. Positions are pixels from the upper-left
 * corner of the target area, y growing downwards. The colour is RGBA8,
 * normalised to 0..1; for a textured batch it multiplies the texture sample. */
typedef struct KELVANE_VERTEX_TAG {
  float x;
  float y;
  float u;
  float v;
  uint8_t rgba[4];
} KelvaneOpenGL_BatchVertex;
#if !defined(KELVANE_OPENGL_NO_SHORT_NAMES)
typedef KelvaneOpenGL_BatchVertex BatchVertex;
#endif
#undef KELVANE_VERTEX_TAG

/* Argument of KelvaneOpenGL_DrawBatch; minimum size 36 (x86), 40 (x64):
 * where vertexData ends. */
typedef struct KelvaneOpenGL_BatchInfo {
  uint32_t size;           /* at least 36 (x86), 40 (x64) */
  uint32_t version;        /* KELVANE_OPENGL_ABI_VERSION */
  uint32_t flags;          /* only KELVANE_OPENGL_BATCH_TEXTURED (bit 0) is examined */
  uint32_t texture;        /* GL 2D texture name, read only when textured */
  uint32_t viewportWidth;  /* pixels, non-zero */
  uint32_t viewportHeight; /* pixels, non-zero */
  uint32_t vertexCount;    /* non-zero multiple of 3, at most ModernBackendMaxVertices */
  uint32_t hostData0;      /* host-owned, never read */
  const KelvaneOpenGL_BatchVertex *vertexData; /* vertexCount vertices, copied before
                                                 return; offset 32 on both */
} KelvaneOpenGL_BatchInfo;

/* Filled by KelvaneOpenGL_QueryState; exactly KELVANE_OPENGL_STATE_SIZE
 * (340) bytes on both architectures. */
typedef struct KelvaneOpenGL_State {
  uint32_t size;           /* 340 */
  uint32_t version;        /* KELVANE_OPENGL_ABI_VERSION */
  uint32_t initialized;    /* 1 if initialized at the last accepted frame */
  int32_t frames;          /* frames accepted since Initialize (wrapping) */
  uint32_t route;          /* route of the last accepted frame */
  uint32_t gpuClass;       /* 0 before the first frame, 1 integrated-or-software, 2 dedicated */
  int32_t maxTextureSize;  /* GL_MAX_TEXTURE_SIZE, 0 if unavailable */
  int32_t textureUnits;    /* GL_MAX_TEXTURE_UNITS, 0 if unavailable */
  uint32_t capabilityMask; /* bits 0..6, KELVANE_OPENGL_CAP_* */
  uint32_t modernActive;   /* 1 if the GL 3.3 backend is ready on the current context */
  int32_t modernDraws;     /* batches drawn by the companion (wrapping) */
  int32_t vertices;        /* vertices drawn by the companion (wrapping) */
  int32_t fallbacks;       /* batches declined to the host (wrapping) */
  char vendor[96];         /* GL_VENDOR, NUL-terminated, "unavailable" if none */
  char renderer[128];      /* GL_RENDERER, same rules */
  char glVersion[64];      /* GL_VERSION, same rules */
} KelvaneOpenGL_State;

/* ------------------------------------------------------------------------
 * Exports (cdecl, undecorated names)
 * ------------------------------------------------------------------------ */

/* KELVANE_OPENGL_HANDSHAKE_ANSWER when interfaceVersion ==
 * KELVANE_OPENGL_ABI_VERSION and hostVersion (the host's own version number)
 * >= KELVANE_OPENGL_MIN_HOST_VERSION, else 0. Stateless, any thread. */
KELVANE_API uint32_t KELVANE_CALL KelvaneOpenGL_Handshake(uint32_t interfaceVersion,
                                                          uint32_t hostVersion);
/* 1 initialized; 0 refused (null, size short of logFn's end, wrong version,
 * null logFn),
 * nothing changed. May be repeated. */
KELVANE_API int32_t KELVANE_CALL KelvaneOpenGL_Initialize(const KelvaneOpenGL_InitInfo *info);
/* Observes one frame; ignores it silently when not initialized or the record
 * is null, short, of another version or has hostData2/hostData3 zero. */
KELVANE_API void KELVANE_CALL KelvaneOpenGL_OnFrame(const KelvaneOpenGL_FrameInfo *info);
/* 1 and exactly 340 bytes written, `size` then reading 340 whatever the
 * host's was; 0 and nothing written when the pointer is null, its size is
 * below 340 or the companion is not initialized. */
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
 * both pointer widths; the sizes of the two records with a pointer are
 * checked for each.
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

KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_BatchVertex, u) == 8, BatchVertex_u);
KELVANE_STATIC_ASSERT(offsetof(KelvaneOpenGL_BatchVertex, rgba) == 16, BatchVertex_rgba);
KELVANE_STATIC_ASSERT(sizeof(KelvaneOpenGL_BatchVertex) == 20, BatchVertex_size);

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
KELVANE_STATIC_ASSERT(sizeof(KelvaneOpenGL_State) == KELVANE_OPENGL_STATE_SIZE, State_size);

/* The records with a pointer: the x86 and the x64 sizes. */
KELVANE_STATIC_ASSERT(sizeof(void *) == 4 || sizeof(void *) == 8, pointer_width);
KELVANE_STATIC_ASSERT(sizeof(void *) != 4 || sizeof(KelvaneOpenGL_InitInfo) == 20, InitInfo_size_x86);
KELVANE_STATIC_ASSERT(sizeof(void *) != 4 || sizeof(KelvaneOpenGL_BatchInfo) == 36, BatchInfo_size_x86);
KELVANE_STATIC_ASSERT(sizeof(void *) != 8 || sizeof(KelvaneOpenGL_InitInfo) == 24, InitInfo_size_x64);
KELVANE_STATIC_ASSERT(sizeof(void *) != 8 || sizeof(KelvaneOpenGL_BatchInfo) == 40, BatchInfo_size_x64);

/* The constants are 32-bit and unsigned. */
KELVANE_STATIC_ASSERT(sizeof(KELVANE_OPENGL_ABI_VERSION) == sizeof(uint32_t), constant_width);
KELVANE_STATIC_ASSERT(KELVANE_OPENGL_ABI_VERSION - KELVANE_OPENGL_ABI_VERSION - 1u == 0xFFFFFFFFu,
                      constant_unsigned);

#undef KELVANE_STATIC_ASSERT

#endif /* KELVANE_OPENGL_H */
