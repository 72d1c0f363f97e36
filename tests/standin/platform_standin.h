// Declarations of the Windows and OpenGL 1.1 calls the companion makes, for
// the native test build. Written from what the companion expects of the
// platform; tests/standin/platform_standin.cpp implements them by recording
// each call and answering from a script the test sets up (standin_control.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#define WINAPI
#define APIENTRY
#define TRUE 1
#define FALSE 0

typedef int BOOL;
// Fixed at 32 bits because unsigned long is 64 bits wide on many native builds, which would change
// wraparound and comparisons with 0xFFFFFFFF.
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef int INT;
typedef wchar_t WCHAR;
typedef const WCHAR *LPCWSTR;
typedef WCHAR *LPWSTR;
typedef const char *LPCSTR;
typedef struct StandinModule *HMODULE;
typedef HMODULE HINSTANCE;
typedef struct StandinGlContext *HGLRC;
typedef void *LPVOID;
// The signature is a placeholder: cast the pointer to the function's real type before calling
// through it.
typedef intptr_t (*PROC)(void);
typedef intptr_t (*FARPROC)(void);

// One 64-bit count split in two: ((uint64_t)high << 32) | low. For example, 134000000000000000 is
// high 31199306 and low 1072103424. Comparing only the low halves goes wrong whenever the high
// ones differ.
typedef struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME;

typedef union LARGE_INTEGER {
  int64_t QuadPart;
} LARGE_INTEGER;

typedef void *HANDLE;
typedef struct WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  // The size needs both halves: 5368709120 bytes is high 1 and low 1073741824.
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA;

typedef enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard } GET_FILEEX_INFO_LEVELS;

typedef void *LPSECURITY_ATTRIBUTES;
// CreateFileW reports failure with this value, not with null, so a null test would miss it.
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define GENERIC_READ 0x80000000u
#define FILE_SHARE_READ 0x1u
#define FILE_SHARE_WRITE 0x2u
#define FILE_SHARE_DELETE 0x4u
#define OPEN_EXISTING 3u
#define FILE_ATTRIBUTE_NORMAL 0x80u
#define FILE_ATTRIBUTE_DIRECTORY 0x10u
// Attributes are bits that combine: a link to a folder has 0x410, so test with & and not with ==.
#define FILE_ATTRIBUTE_REPARSE_POINT 0x400u
#define ERROR_INVALID_FUNCTION 1u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_SHARING_VIOLATION 32u
typedef void *PVOID;
// Windows runs this with the slot's value when a fiber is deleted, its thread exits or the index
// is freed. Thread-local slots have no such callback.
typedef void (*PFLS_CALLBACK_FUNCTION)(PVOID);
// Index 0 can be a valid slot, so failure must be tested against this value.
#define FLS_OUT_OF_INDEXES 0xFFFFFFFFu
#define TLS_OUT_OF_INDEXES 0xFFFFFFFFu

typedef unsigned int GLenum;
typedef unsigned int GLuint;
typedef int GLint;
typedef int GLsizei;
typedef unsigned char GLboolean;
typedef unsigned int GLbitfield;
typedef unsigned char GLubyte;
typedef float GLfloat;
typedef double GLdouble;
typedef void GLvoid;

#define DLL_PROCESS_ATTACH 1
#define DLL_PROCESS_DETACH 0

#define GL_FALSE 0
#define GL_TRUE 1
#define GL_TRIANGLES 0x0004
#define GL_QUADS 0x0007
// These bits are combined for glPushAttrib: current, enable, color buffer and texture give 0x1 +
// 0x2000 + 0x4000 + 0x40000 = 0x46001.
#define GL_CURRENT_BIT 0x00000001
#define GL_LINE_BIT 0x00000004
#define GL_DEPTH_BUFFER_BIT 0x00000100
#define GL_VIEWPORT_BIT 0x00000800
#define GL_TRANSFORM_BIT 0x00001000
#define GL_ENABLE_BIT 0x00002000
#define GL_COLOR_BUFFER_BIT 0x00004000
#define GL_TEXTURE_BIT 0x00040000
// Belongs to glPushClientAttrib alone; glPushAttrib reads the same 0x2 as its point bit.
#define GL_CLIENT_VERTEX_ARRAY_BIT 0x00000002
#define GL_CULL_FACE 0x0B44
#define GL_LIGHTING 0x0B50
#define GL_DEPTH_TEST 0x0B71
#define GL_MATRIX_MODE 0x0BA0
#define GL_VIEWPORT 0x0BA2
#define GL_BLEND 0x0BE2
#define GL_SCISSOR_TEST 0x0C11
#define GL_TEXTURE_2D 0x0DE1
#define GL_MAX_TEXTURE_SIZE 0x0D33
#define GL_SRC_ALPHA 0x0302
#define GL_ONE_MINUS_SRC_ALPHA 0x0303
#define GL_UNSIGNED_BYTE 0x1401
#define GL_FLOAT 0x1406
#define GL_MODELVIEW 0x1700
#define GL_PROJECTION 0x1701
#define GL_VENDOR 0x1F00
#define GL_RENDERER 0x1F01
#define GL_VERSION 0x1F02
#define GL_EXTENSIONS 0x1F03
#define GL_TEXTURE_BINDING_2D 0x8069
#define GL_VERTEX_ARRAY 0x8074
#define GL_COLOR_ARRAY 0x8076

#ifdef __cplusplus
extern "C" {
#endif

// Windows kernel
BOOL DisableThreadLibraryCalls(HMODULE module);
// Wraps to 0 after about 49.7 days. Unsigned subtraction still gives the elapsed time: 0x10 -
// 0xFFFFFFF0 = 0x20, or 32 ms.
DWORD GetTickCount(void);
DWORD FlsAlloc(PFLS_CALLBACK_FUNCTION callback);
BOOL FlsFree(DWORD index);
PVOID FlsGetValue(DWORD index);
BOOL FlsSetValue(DWORD index, PVOID value);
DWORD TlsAlloc(void);
BOOL TlsFree(DWORD index);
PVOID TlsGetValue(DWORD index);
BOOL TlsSetValue(DWORD index, PVOID value);
// The size counts characters, not bytes. With size 10, a 22-character path is cut to 9 characters
// and a NUL, and the answer is 10.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR path);
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID info);
BOOL GetFileTime(HANDLE file, FILETIME *creation, FILETIME *lastAccess, FILETIME *lastWrite);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER *size);
BOOL CloseHandle(HANDLE handle);
// Read it straight after the failing call, since a later call may overwrite it.
DWORD GetLastError(void);
void GetSystemTimeAsFileTime(FILETIME *time);
HMODULE GetModuleHandleW(LPCWSTR name);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);

// WGL
HGLRC wglGetCurrentContext(void);
PROC wglGetProcAddress(LPCSTR name);

// OpenGL 1.1
void glGetIntegerv(GLenum pname, GLint *data);
const GLubyte *glGetString(GLenum name);
void glPushAttrib(GLbitfield mask);
void glPopAttrib(void);
void glPushClientAttrib(GLbitfield mask);
void glPopClientAttrib(void);
void glEnable(GLenum cap);
void glDisable(GLenum cap);
void glBlendFunc(GLenum sfactor, GLenum dfactor);
void glBindTexture(GLenum target, GLuint texture);
void glDrawArrays(GLenum mode, GLint first, GLsizei count);
void glMatrixMode(GLenum mode);
void glPushMatrix(void);
void glPopMatrix(void);
void glLoadIdentity(void);
// Multiplies the current matrix instead of replacing it, so glLoadIdentity comes first.
void glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
             GLdouble zFar);
void glColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a);
void glBegin(GLenum mode);
void glEnd(void);
void glVertex2i(GLint x, GLint y);
void glEnableClientState(GLenum array);
void glVertexPointer(GLint size, GLenum type, GLsizei stride, const void *pointer);
// With a buffer bound to GL_ARRAY_BUFFER, the pointer is a byte offset: stride 12 and offset 8 put
// four color bytes after two floats.
void glColorPointer(GLint size, GLenum type, GLsizei stride, const void *pointer);

#ifdef __cplusplus
}
#endif
