// How a native test drives the stand-in platform: what every Windows, WGL
// and GL call answers, and the in-order log of the calls the companion made.
//
// Each call is logged as one compact text: the function name and its
// arguments, enums and bit masks in upper-case hex ("glEnable(0x0BE2)",
// "glPushAttrib(0x46001)"), names and counts in decimal ("glBindBuffer(0x8892,7)"),
// floats and doubles as exact decimals ("glUniform2f(0,800,600)"), strings as
// written ("wglGetProcAddress(glGenBuffers)"), data pointers as "data" or
// "null", and buffer offsets as plain numbers ("glColorPointer(4,0x1401,12,8)").
#pragma once

#include <stdint.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform_standin.h"

struct StandinFiber;

namespace standin {

// Back to defaults: tick 1000, executable "C:\Games\Host\host.exe", no
// settings keys, opengl32.dll loaded with no exports of its own, every one of
// the 28 modern entry points, glGetBufferParameteriv, glGetStringi and the
// three GL_KHR_debug functions (glPushDebugGroup, glPopDebugGroup,
// glObjectLabel) resolving to a fake, a debug group stack 1 deep of 64 at
// most (GL_DEBUG_GROUP_STACK_DEPTH follows the pushes and pops), debug
// messages of up to 1024 bytes with the NUL,
// context 0x1 current, viewport 0,0,800,600, GL_MODELVIEW, GL_MAX_TEXTURE_SIZE 16384,
// GL_MAX_TEXTURE_UNITS 4, other integer queries answering 0, vendor
// "Stand-in Vendor", renderer "Stand-in Renderer", version "4.5 Stand-in", an
// empty extension string, names handed out from 101 (buffers), 201 (vertex
// arrays), 301 (shaders) and 401 (programs), compiles and links succeeding
// with empty info logs, uniforms uViewport/uTexture/uTextured at 0/1/2. The
// call log is emptied.
void Reset();
// GetSystemTimeAsFileTime's answer after Reset: late 2025, in 100 ns units
// since 1601.
constexpr uint64_t kResetSystemTime = 134000000000000000ull;

// The call log.
const std::vector<std::string> &Calls();
void ClearCalls();
// Adds a text of the test's own (for instance a log line) to the call log, so
// that its position among the calls can be checked.
void Note(const std::string &text);
// While quiet, calls are answered but neither the call log nor the profile
// reads record them, so several threads may call queries at once. The fakes
// then write nothing shared either, so threads may build and draw in their
// own contexts: each thread hands out object names of its own (100000 apart
// from another thread's), a store's size is kept per thread, uploads and
// shader texts are not kept, and every compile succeeds. Reset ends it.
void SetQuiet(bool quiet);
// The last non-zero program glUseProgram made current on the calling
// thread.
GLuint LastProgramUsedHere();

// Windows kernel.
void SetTick(DWORD tick);
// GetModuleFileNameW copies the path like Windows does: at most size - 1
// characters and a NUL, answering the length, or size when it was cut.
void SetModulePath(const std::wstring &path);
// Overrides the answer of GetModuleFileNameW (the copy still happens).
void SetModulePathAnswer(DWORD answer);
// A key's value in the settings file; keys never set are missing. Like an
// edit, it makes the file exist and moves its last-write time.
void SetProfileValue(const std::wstring &key, UINT value);
struct ProfileRead {
  std::wstring section;
  std::wstring key;
  INT defaultValue;
  std::wstring path;
};
const std::vector<ProfileRead> &ProfileReads();
// The settings file (any path), as CreateFileW, GetFileTime and
// GetFileSizeEx see it: missing, or present with a size and a last-write
// time in 100 ns units.
void SetSettingsFile(bool exists, uint64_t size = 0, uint64_t lastWrite = 0);
// A symbolic link to that file: GetFileAttributesExW by path then describes
// the link (a reparse point with fixed attributes), not the file.
void SetSettingsFileIsLink(bool link);
// Held exclusively by someone else, once `afterOpens` more opens have
// succeeded: opening it fails with ERROR_SHARING_VIOLATION and the profile
// reader answers every key's default. Unlocking ends it at once.
void LockSettingsFile(bool locked, int afterOpens = 0);
// Access to the file refused (its permissions deny this user): the query of
// its attributes by path and every open fail with ERROR_ACCESS_DENIED, and
// the profile reader answers every key's default.
void SetSettingsFileDenied(bool denied);
// The file's folder missing (renamed or deleted with it): the query of its
// attributes by path and every open fail with ERROR_PATH_NOT_FOUND, and the
// profile reader answers every key's default. The file comes back as it was
// when the folder does.
void SetSettingsFolderMissing(bool missing);
// The open file's last-write time (GetFileTime) or size (GetFileSizeEx)
// cannot be queried, as on a device that refuses the query: the call fails
// with ERROR_INVALID_FUNCTION. The profile reader still reads the file.
void SetSettingsFileQueryFails(bool time, bool size);
// A folder where the settings file should be: the query of its attributes
// by path answers a directory, every open fails with ERROR_ACCESS_DENIED (as
// CreateFileW does for a folder without FILE_FLAG_BACKUP_SEMANTICS), and the
// profile reader answers every key's default. A link to it is a directory
// and a reparse point.
void SetSettingsPathIsFolder(bool folder);
// Another program writes the file while the companion reads it: after
// `afterReads` more profile reads the file takes this size and last-write
// time, once; its keys stay. 0 cancels a pending change.
void ChangeSettingsFileDuringRead(int afterReads, uint64_t size, uint64_t lastWrite);
// What GetSystemTimeAsFileTime answers, in the same units.
void SetSystemTime(uint64_t fileTime);
void SetOpenGl32Loaded(bool loaded);
// What GetProcAddress answers for a name on the opengl32.dll handle; 0 = none.
void SetOpenGl32Export(const std::string &name, intptr_t address);

// WGL.
HGLRC Context(uintptr_t handle);
void SetCurrentContext(uintptr_t handle);  // 0 = none current
// What wglGetProcAddress answers for a name, raw: a fake entry point, or a
// non-answer such as 0, 1, 2, 3 or -1. Names never set answer 0.
void SetWglAnswer(const std::string &name, intptr_t answer);
// The 28 modern GL names the stand-in has fakes for, in the order of the
// companion's table.
const std::vector<std::string> &ModernNames();
// The stand-in's fake entry point for one of the 28 modern GL names, or for
// glGetBufferParameteriv, glGetStringi or one of the three GL_KHR_debug names.
intptr_t FakeEntry(const std::string &name);

// OpenGL 1.1 queries.
void SetIntegers(GLenum pname, const std::vector<GLint> &values);
void SetInteger(GLenum pname, GLint value);
// The query writes nothing, as a context does that rejects the name.
void RejectInteger(GLenum pname);
// Null makes glGetString answer null.
void SetString(GLenum name, const char *text);

// Fake modern GL entry points. A next name of 0 makes every later call yield
// 0; any other next name counts up from there.
void SetNextBufferName(GLuint name);
void SetNextVertexArrayName(GLuint name);
void SetNextShaderName(GLuint name);
void SetNextProgramName(GLuint name);
void SetCompileStatus(GLenum shaderType, GLint status);
void SetLinkStatus(GLint status);
// Info logs are handed out like a driver does: at most maxLength - 1
// characters and a NUL.
void SetShaderInfoLog(const std::string &text);
void SetProgramInfoLog(const std::string &text);
void SetUniformLocation(const std::string &name, GLint location);
// The text glShaderSource last gave a shader, its strings joined.
std::string ShaderSource(GLuint shader);
// The bytes of the last glBufferData or glBufferSubData call that passed data.
const std::vector<uint8_t> &LastUploadedBytes();
// glGetBufferParameteriv (resolving like the 28, but not among them) answers
// GL_BUFFER_SIZE with the size of the last store glBufferData made, 0 before
// any. A failing glBufferData, as when memory runs out, keeps the old store.
void SetBufferDataFails(bool fails);

// --- Contexts without the fixed-function pipeline, and several contexts ----

// glGetStringi (resolving like glGetBufferParameteriv, not among the 28)
// answers these names for GL_EXTENSIONS, and GL_NUM_EXTENSIONS their count
// (a later SetInteger may say otherwise). None after Reset.
void SetIndexedExtensions(const std::vector<std::string> &names);
// A query the current context does not know, as a core context answers
// GL_MAX_TEXTURE_UNITS or glGetString(GL_EXTENSIONS): glGetIntegerv writes
// nothing, glGetString answers null, and GL_INVALID_ENUM is raised, which
// RaisedErrors keeps. glGetStringi past the count raises GL_INVALID_VALUE.
void RaiseInvalidEnum(GLenum name);
// The errors raised since Reset, as "0x0500 glGetIntegerv(0x84E2)".
const std::vector<std::string> &RaisedErrors();
// What glGetBufferParameteriv answers for GL_BUFFER_SIZE from now on,
// instead of the last store's size; nullopt goes back to that size.
void SetBufferSizeAnswer(std::optional<GLint> size);
// The context current on the calling thread alone, over SetCurrentContext
// (0 = none current there); ClearThreadContext ends it for that thread.
void SetThreadContext(uintptr_t handle);
void ClearThreadContext();
// An integer query's answer while `context` is current on the calling
// thread, over SetInteger's. Set them before threads start: the threads
// only read them.
void SetContextInteger(uintptr_t context, GLenum pname, GLint value);
// Runs on the asking thread each time the driver is asked for the context's
// profile mask (GL_CONTEXT_PROFILE_MASK), before it answers, so that a test
// can act while a caller is inside the question: make threads meet there,
// or initialize anew. Empty after Reset; set it before threads start.
void OnProfileQuery(std::function<void()> hook);

// Fibers and fiber-local storage. Each thread starts on a fiber of its own,
// as a thread that never called ConvertThreadToFiber is; CreateFiber makes
// another, which any thread may switch to, also one that last ran on another
// thread. The stack does not move with a fiber here: a test that needs a
// fiber's frames on a stack puts them where that fiber runs.
constexpr DWORD kLocalIndexes = 16;  // of each kind, fiber-local and thread-local
StandinFiber *CreateFiber();
StandinFiber *CurrentFiber();
// The calling thread runs `fiber` from now on; answers the fiber it ran.
StandinFiber *SwitchToFiber(StandinFiber *fiber);
// Runs the fiber-local callbacks for the fiber's values, as DeleteFiber does.
void DeleteFiber(StandinFiber *fiber);
// The calling thread will end as TerminateThread ends a thread: no
// fiber-local callback runs for it.
void TerminateThisThread();
// FlsAlloc and TlsAlloc answer that no index is left.
void ExhaustLocalStorage(bool exhausted);
// Fiber-local and thread-local indexes allocated and not freed.
size_t LocalIndexesHeld();

}  // namespace standin
