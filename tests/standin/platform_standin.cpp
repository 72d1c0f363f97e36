// The stand-in platform of the native test build: every Windows, WGL and
// OpenGL 1.1 call the companion makes, plus fakes of the 28 GL entry points it
// resolves at run time. Each call is appended to one in-order log and answered
// from the script a test sets up through standin_control.h. Nothing here
// models GL state: a query answers what the script says, whatever was bound.
#include "standin_control.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

namespace standin {
namespace {

// GL names beyond 1.1 that the fakes answer to.
constexpr GLenum kMaxTextureUnits = 0x84E2;
constexpr GLenum kFragmentShader = 0x8B30;
constexpr GLenum kVertexShader = 0x8B31;
constexpr GLenum kCompileStatus = 0x8B81;
constexpr GLenum kLinkStatus = 0x8B82;
constexpr GLenum kBufferSize = 0x8764;
constexpr GLenum kMaxDebugGroupStackDepth = 0x826C;
constexpr GLenum kDebugGroupStackDepth = 0x826D;
constexpr GLenum kMaxDebugMessageLength = 0x9143;

// Orders names by length, then with a loop of its own rather than the C
// library's memcmp, which a fuzzing build intercepts and traces on every
// call; the stand-in's own lookups are no part of what the fuzzer explores.
struct NameLess {
  using is_transparent = void;
  // Since length decides first, a map ordered this way does not iterate alphabetically: "glEnd"
  // comes before "glBegin". The is_transparent alias lets find() take a string_view, so looking up
  // a C string builds no std::string.
  bool operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return a.size() < b.size();
    // Reached with equal lengths, which is why the same index is valid in both names.
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    // Equal names must compare as not less in both directions: that is how the map recognises a
    // key it already holds.
    return false;
  }
};

// Everything a test can set, apart from the quiet flag and the per-thread variables. Reset
// replaces the whole object with a copy of Defaults(), so a field added here is reset without
// further code. The initializers below are not what a test starts with where Defaults() sets
// something else.
struct Script {
  std::vector<std::string> calls;
  // Strings of cleared calls, kept for their storage: recording a call then
  // seldom allocates, which keeps the fuzz target fast under ASan.
  std::vector<std::string> spareCalls;

  DWORD tick = 0;
  std::wstring modulePath;
  // When set, replaces the length GetModuleFileNameW returns; the buffer is still filled from
  // modulePath.
  std::optional<DWORD> modulePathAnswer;
  // Keyed by the key's name alone: the section and path of a read are recorded but do not affect
  // the answer.
  std::map<std::wstring, UINT, std::less<>> profile;
  std::vector<ProfileRead> profileReads;
  std::vector<ProfileRead> spareProfileReads;  // kept for their storage, as spareCalls
  bool settingsFileExists = false;
  uint64_t settingsFileSize = 0;
  uint64_t settingsFileLastWrite = 0;
  bool settingsFileIsLink = false;  // its path attributes describe the link
  bool settingsFileLocked = false;
  // Opens that still succeed before settingsFileLocked takes effect. With 1, the first CreateFileW
  // succeeds and brings this to 0; profile reads after it answer defaults and the next open fails
  // with a sharing violation.
  int opensBeforeLock = 0;
  bool settingsFileDenied = false;
  bool settingsFolderMissing = false;
  bool settingsPathIsFolder = false;
  bool settingsTimeFails = false;
  bool settingsSizeFails = false;
  int readsBeforeChange = 0;  // 0: no change pending
  uint64_t changedSize = 0;
  uint64_t changedLastWrite = 0;
  // Written by failing file calls and left alone by successful ones, so it is meaningful just
  // after a failure.
  DWORD lastError = 0;
  uint64_t systemTime = 0;
  bool openGl32Loaded = false;
  // Empty after a reset, so GetProcAddress finds nothing in the module until a test adds an
  // export.
  std::map<std::string, intptr_t, NameLess> openGl32Exports;

  // Shared by the threads that have no context of their own in t_threadContext.
  uintptr_t currentContext = 0;
  // Held as integers rather than pointers, so a test can script an answer that is not null and yet
  // no function address, such as 1.
  std::map<std::string, intptr_t, NameLess> wglAnswers;

  // Three cases differ here: a name with no entry answers 0, an entry with values writes them all,
  // and an empty entry writes nothing, leaving the caller's variable as it was.
  std::map<GLenum, std::vector<GLint>> integers;  // an empty vector = rejected
  std::map<GLenum, std::optional<std::string>> strings;

  // The name the next creation hands out. Zero makes creation fail, and keeps failing, since
  // TakeName does not count up from 0.
  GLuint nextBuffer = 0;
  GLuint nextVertexArray = 0;
  GLuint nextShader = 0;
  GLuint nextProgram = 0;
  // Remembers what each shader was created as, because compile results are scripted per shader
  // type and glGetShaderiv is given just the shader's name.
  std::map<GLuint, GLenum> shaderTypes;
  std::map<GLenum, GLint> compileStatus;
  GLint linkStatus = 0;
  std::string shaderInfoLog;
  std::string programInfoLog;
  std::map<std::string, GLint, NameLess> uniformLocations;
  std::map<GLuint, std::string> shaderSources;  // the strings joined
  std::vector<uint8_t> uploadedBytes;
  bool bufferDataFails = false;
  ptrdiff_t storeSize = 0;  // of the last store glBufferData made

  std::vector<std::string> indexedExtensions;
  std::vector<GLenum> invalidEnums;  // queries the context does not know
  // One text per raised error, in order, such as "0x0500 glGetString(0x1F03)".
  std::vector<std::string> raisedErrors;
  std::optional<GLint> bufferSizeAnswer;
  // Answers for one context and one name; they win over `integers`, so two contexts can report
  // different values for the same query.
  std::map<std::pair<uintptr_t, GLenum>, GLint> contextIntegers;
  std::function<void()> profileQueryHook;
};

// Built on first use, so it does not depend on the order in which globals are initialised. Access
// takes no lock: threads may share it just while nothing writes to it, which is what quiet mode is
// for.
Script &S() {
  static Script script;
  return script;
}

// The calling thread's own current context, when it has one.
thread_local std::optional<uintptr_t> t_threadContext;

// The optional tells "this thread has no setting of its own", which falls back to the shared
// context, from a thread setting of 0, which means no context is current here.
uintptr_t CurrentContext() { return t_threadContext.value_or(S().currentContext); }

constexpr GLenum kInvalidEnum = 0x0500;
constexpr GLenum kInvalidValue = 0x0501;
constexpr GLenum kNumExtensions = 0x821D;
constexpr GLenum kContextProfileMask = 0x9126;

// Names a test declared unknown through RaiseInvalidEnum. A query for one raises an error, unlike
// a name with an empty entry in `integers`, which just writes nothing.
bool Unknown(GLenum name) {
  const std::vector<GLenum> &unknown = S().invalidEnums;
  return std::find(unknown.begin(), unknown.end(), name) != unknown.end();
}

// Keeps the error as text for RaisedErrors().
void Raise(GLenum error, const char *call, unsigned value) {
  char text[64];
  snprintf(text, sizeof text, "0x%04X %s(0x%04X)", error, call, value);
  S().raisedErrors.emplace_back(text);
}

// Quiet: nothing is recorded, so queries only read the script and several
// threads may make them at once. No lock, so that the stand-in adds no
// ordering between the threads of a test that looks for races in the
// companion.
std::atomic<bool> g_quiet{false};

bool Quiet() { return g_quiet.load(std::memory_order_relaxed); }

// Appends to the log, taking a string from the spares when there is one. The string is moved out
// before pop_back destroys its emptied shell, and assign then writes into the storage it already
// has.
void Record(const char *text) {
  Script &s = S();
  if (s.spareCalls.empty()) {
    s.calls.emplace_back(text);
    return;
  }
  s.calls.push_back(std::move(s.spareCalls.back()));
  s.spareCalls.pop_back();
  s.calls.back().assign(text);
}

// The attribute makes the compiler check each call's arguments against its format, as it does for
// printf.
void Log(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char *format, ...) {
  // Returning before any formatting keeps quiet calls cheap and away from the shared log.
  if (Quiet()) return;
  // A recorded call is cut at 511 characters, so a test that compares very long names or debug
  // texts sees just their beginning.
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Record(text);
}

// Keeps the low byte of each character, so ASCII comes through unchanged and other characters do
// not. A null pointer gives an empty string.
std::string Narrow(LPCWSTR text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) out.push_back(static_cast<char>(*text));
  return out;
}

// Narrow, into a buffer of the caller's: no allocation for a recorded call.
template <size_t N>
void NarrowInto(char (&out)[N], LPCWSTR text) {
  size_t i = 0;
  // The bound i + 1 < N reserves the last place for the NUL: a path of 400 characters in a buffer
  // of 300 keeps its first 299. The null test comes first, so a null text is never indexed and
  // gives "".
  for (; text != nullptr && text[i] != 0 && i + 1 < N; ++i) out[i] = static_cast<char>(text[i]);
  out[i] = 0;
}

// Logs whether there was data rather than its address, which would differ from run to run and make
// logs impossible to compare.
const char *DataText(const void *data) { return data != nullptr ? "data" : "null"; }

// With a buffer bound, GL takes a pointer argument as a byte offset into it, so the number itself
// is worth logging: 16 is printed as 16.
unsigned long long Offset(const void *pointer) {
  return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer));
}

// While quiet, each thread hands out names of its own, 100000 apart from
// other threads': GL names belong to a context, and a thread's contexts are
// its own. (A relaxed count, so that it orders nothing between threads.)
std::atomic<GLuint> g_quietNameRanges{1};
// Advances the scripted counter and returns its former value: from 101 it gives 101, then 102.
// While quiet `next` is neither read nor written, so threads do not race on it.
GLuint TakeName(GLuint &next) {
  if (Quiet()) {
    // The initializer runs once per thread, on its first quiet request: the first thread begins at
    // 100001, the second at 200001. All kinds of objects on a thread share this one counter, and a
    // later quiet spell goes on where it stopped.
    thread_local GLuint quietNext =
        100000u * g_quietNameRanges.fetch_add(1, std::memory_order_relaxed) + 1u;
    return quietNext++;
  }
  return next == 0 ? 0 : next++;
}

// The store size the last glBufferData on this thread made, while quiet.
thread_local ptrdiff_t t_quietStoreSize = 0;
// The last non-zero program glUseProgram made current on this thread.
thread_local GLuint t_lastProgram = 0;

// Holds the bytes of the latest upload alone. A partial update replaces them instead of being
// merged at its offset, and an upload with null data leaves the previous bytes in place.
void KeepUpload(const void *data, ptrdiff_t size) {
  if (Quiet() || data == nullptr || size <= 0) return;
  const uint8_t *bytes = static_cast<const uint8_t *>(data);
  S().uploadedBytes.assign(bytes, bytes + size);
}

// Like a driver: at most maxLength - 1 characters, then a NUL.
void HandOutLog(const std::string &text, GLsizei maxLength, GLsizei *length, char *out) {
  // Stays 0 when there is no room at all: nothing is written to `out` then, not even a NUL.
  GLsizei written = 0;
  if (maxLength > 0) {
    // For "abcdef" and a maxLength of 4 this is 3, so the caller gets "abc", a NUL and a length of
    // 3. The test for maxLength > 0 must come first, as maxLength - 1 is converted to an unsigned
    // size here.
    written = static_cast<GLsizei>(std::min<size_t>(text.size(), maxLength - 1));
    memcpy(out, text.data(), written);
    out[written] = 0;
  }
  if (length != nullptr) *length = written;
}

// Each name is preceded by a comma, so it can follow the count directly: deleting 101 and 102 is
// logged as glDeleteBuffers(2,101,102).
std::string NameList(GLsizei n, const GLuint *names) {
  std::string out;
  for (GLsizei i = 0; i < n; ++i) out += "," + std::to_string(names[i]);
  return out;
}

// A made-up handle that is compared and never dereferenced. GetModuleHandleW hands it out and
// GetProcAddress accepts no other.
const HMODULE kOpenGl32 = reinterpret_cast<HMODULE>(uintptr_t{0x6F000000});

// ---------------------------------------------------------------------------
// Fakes of the entry points beyond OpenGL 1.1, with the GL prototypes.

void FakeGenBuffers(GLsizei n, GLuint *buffers) {
  Log("glGenBuffers(%d)", n);
  // Takes a name per element, so a counter scripted as 0 fills the array with zeros.
  for (GLsizei i = 0; i < n; ++i) buffers[i] = TakeName(S().nextBuffer);
}
void FakeBindBuffer(GLenum target, GLuint buffer) {
  Log("glBindBuffer(0x%04X,%u)", target, buffer);
}
// Makes a store: its size is kept for glGetBufferParameteriv and its bytes for
// LastUploadedBytes(). The target is logged but does not select a store; there is one size for all
// buffers.
void FakeBufferData(GLenum target, ptrdiff_t size, const void *data, GLenum usage) {
  Log("glBufferData(0x%04X,%lld,%s,0x%04X)", target, static_cast<long long>(size),
      DataText(data), usage);
  // A failing call is logged but keeps no new size, so a later size query still answers the last
  // store that was made, or 0 after a reset. A caller can tell the failure by that difference.
  if (S().bufferDataFails) return;
  if (Quiet()) {
    t_quietStoreSize = size;
    return;
  }
  // Set even when `data` is null, since that still allocates a store; KeepUpload then skips the
  // bytes.
  S().storeSize = size;
  KeepUpload(data, size);
}
void FakeBufferSubData(GLenum target, ptrdiff_t offset, ptrdiff_t size, const void *data) {
  Log("glBufferSubData(0x%04X,%lld,%lld,%s)", target, static_cast<long long>(offset),
      static_cast<long long>(size), DataText(data));
  KeepUpload(data, size);
}
void FakeGetBufferParameteriv(GLenum target, GLenum pname, GLint *params) {
  Log("glGetBufferParameteriv(0x%04X,0x%04X)", target, pname);
  // Picks the size from the place FakeBufferData put it in the same mode. A scripted
  // bufferSizeAnswer overrides both.
  const ptrdiff_t storeSize = Quiet() ? t_quietStoreSize : S().storeSize;
  *params = pname == kBufferSize ? S().bufferSizeAnswer.value_or(static_cast<GLint>(storeSize))
                                 : 0;
}
const GLubyte *FakeGetStringi(GLenum name, GLuint index) {
  Log("glGetStringi(0x%04X,%u)", name, index);
  const std::vector<std::string> &names = S().indexedExtensions;
  // A name other than GL_EXTENSIONS raises an invalid enum, and an index at or past the end an
  // invalid value. With three extensions, index 2 is the last that answers.
  if (name != GL_EXTENSIONS || index >= names.size()) {
    // The error list is shared, so a quiet thread gets the null answer without adding to it.
    if (!Quiet()) Raise(name != GL_EXTENSIONS ? kInvalidEnum : kInvalidValue, "glGetStringi", index);
    return nullptr;
  }
  // Points into the script's own string, so it holds until SetIndexedExtensions or Reset replaces
  // the list.
  return reinterpret_cast<const GLubyte *>(names[index].c_str());
}
void FakeDeleteBuffers(GLsizei n, const GLuint *buffers) {
  Log("glDeleteBuffers(%d%s)", n, NameList(n, buffers).c_str());
}
GLuint FakeCreateShader(GLenum type) {
  Log("glCreateShader(0x%04X)", type);
  GLuint shader = TakeName(S().nextShader);
  // Remembered for the compile status query. A failed creation has no shader to remember, and a
  // quiet thread must not write to the shared map.
  if (shader != 0 && !Quiet()) S().shaderTypes[shader] = type;
  return shader;
}
void FakeShaderSource(GLuint shader, GLsizei count, const char *const *strings,
                      const GLint *lengths) {
  Log("glShaderSource(%u,%d,%s)", shader, count, lengths != nullptr ? "lengths" : "null");
  if (Quiet()) return;
  // Giving a shader new source replaces the old text, so ShaderSource() returns what the latest
  // call supplied.
  std::string &text = S().shaderSources[shader];
  text.clear();
  // Each piece is taken up to its NUL; the lengths array does not shorten it and is noted in the
  // log just as present or null.
  for (GLsizei i = 0; i < count; ++i) text += strings[i];
}
void FakeCompileShader(GLuint shader) { Log("glCompileShader(%u)", shader); }
void FakeGetShaderiv(GLuint shader, GLenum pname, GLint *params) {
  Log("glGetShaderiv(%u,0x%04X)", shader, pname);
  // The lookup below uses operator[], which inserts a missing key. That is a write even in a
  // query, and so must not happen while several threads ask at once.
  if (Quiet()) {  // the maps are not looked into: compiles succeed
    *params = pname == kCompileStatus ? 1 : 0;
    return;
  }
  *params = pname == kCompileStatus ? S().compileStatus[S().shaderTypes[shader]] : 0;
}
void FakeGetShaderInfoLog(GLuint shader, GLsizei maxLength, GLsizei *length, char *infoLog) {
  Log("glGetShaderInfoLog(%u,%d)", shader, maxLength);
  HandOutLog(S().shaderInfoLog, maxLength, length, infoLog);
}
void FakeDeleteShader(GLuint shader) { Log("glDeleteShader(%u)", shader); }
GLuint FakeCreateProgram() {
  Log("glCreateProgram()");
  return TakeName(S().nextProgram);
}
void FakeAttachShader(GLuint program, GLuint shader) {
  Log("glAttachShader(%u,%u)", program, shader);
}
void FakeBindAttribLocation(GLuint program, GLuint index, const char *name) {
  Log("glBindAttribLocation(%u,%u,%s)", program, index, name);
}
void FakeLinkProgram(GLuint program) { Log("glLinkProgram(%u)", program); }
// One status serves every program. It is read without touching a map, which is why no quiet branch
// is needed here as in FakeGetShaderiv.
void FakeGetProgramiv(GLuint program, GLenum pname, GLint *params) {
  Log("glGetProgramiv(%u,0x%04X)", program, pname);
  *params = pname == kLinkStatus ? S().linkStatus : 0;
}
void FakeGetProgramInfoLog(GLuint program, GLsizei maxLength, GLsizei *length, char *infoLog) {
  Log("glGetProgramInfoLog(%u,%d)", program, maxLength);
  HandOutLog(S().programInfoLog, maxLength, length, infoLog);
}
void FakeUseProgram(GLuint program) {
  Log("glUseProgram(%u)", program);
  // Unbinding with 0 does not erase the last real program, so a test can still ask for it after
  // drawing is over. This is kept in quiet mode too, when the log cannot tell.
  if (program != 0) t_lastProgram = program;
}
void FakeDeleteProgram(GLuint program) { Log("glDeleteProgram(%u)", program); }
GLint FakeGetUniformLocation(GLuint program, const char *name) {
  Log("glGetUniformLocation(%u,%s)", program, name);
  // Uses find() rather than operator[], so an unknown name is not added and gets GL's answer of
  // -1. Locations are the same for every program.
  auto found = S().uniformLocations.find(std::string_view(name));
  return found != S().uniformLocations.end() ? found->second : -1;
}
void FakeUniform2f(GLint location, GLfloat v0, GLfloat v1) {
  // Seventeen significant digits identify a double exactly, so two different float values never
  // log as the same text.
  Log("glUniform2f(%d,%.17g,%.17g)", location, static_cast<double>(v0),
      static_cast<double>(v1));
}
void FakeUniform1i(GLint location, GLint v0) { Log("glUniform1i(%d,%d)", location, v0); }
void FakeGenVertexArrays(GLsizei n, GLuint *arrays) {
  Log("glGenVertexArrays(%d)", n);
  for (GLsizei i = 0; i < n; ++i) arrays[i] = TakeName(S().nextVertexArray);
}
void FakeBindVertexArray(GLuint array) { Log("glBindVertexArray(%u)", array); }
void FakeDeleteVertexArrays(GLsizei n, const GLuint *arrays) {
  Log("glDeleteVertexArrays(%d%s)", n, NameList(n, arrays).c_str());
}
void FakeEnableVertexAttribArray(GLuint index) { Log("glEnableVertexAttribArray(%u)", index); }
void FakeVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized,
                             GLsizei stride, const void *pointer) {
  Log("glVertexAttribPointer(%u,%d,0x%04X,%u,%d,%llu)", index, size, type, normalized, stride,
      Offset(pointer));
}
void FakeActiveTexture(GLenum texture) { Log("glActiveTexture(0x%04X)", texture); }
// The three GL_KHR_debug fakes; the group stack's depth is what
// glGetIntegerv answers for GL_DEBUG_GROUP_STACK_DEPTH.
std::string DebugText(GLsizei length, const char *text) {
  // A negative length means the text ends at its NUL; otherwise exactly `length` characters are
  // taken, and no NUL is needed.
  return length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(length));
}
void FakePushDebugGroup(GLenum source, GLuint id, GLsizei length, const char *message) {
  Log("glPushDebugGroup(0x%04X,%u,%d,%s)", source, id, length, DebugText(length, message).c_str());
  // The depth lives among the scripted integers, so a later glGetIntegerv sees the push: from the
  // reset value 1 it becomes 2. If a test made the query rejected, the entry is empty and stays
  // so.
  std::vector<GLint> &depth = S().integers[kDebugGroupStackDepth];
  if (!depth.empty()) ++depth[0];
}
void FakePopDebugGroup() {
  Log("glPopDebugGroup()");
  std::vector<GLint> &depth = S().integers[kDebugGroupStackDepth];
  // Undoes one push in the same entry, so balanced pushes and pops bring the depth back to where
  // it was.
  if (!depth.empty()) --depth[0];
}
void FakeObjectLabel(GLenum identifier, GLuint name, GLsizei length, const char *label) {
  Log("glObjectLabel(0x%04X,%u,%d,%s)", identifier, name, length,
      DebugText(length, label).c_str());
}

// Turns a function of any signature into the integer type the scripted answers use.
template <typename Fn>
intptr_t Address(Fn fn) {
  return reinterpret_cast<intptr_t>(fn);
}

// The table behind Defaults(), ModernNames() and FakeEntry(). Fakes for the buffer size query,
// glGetStringi and the debug calls are deliberately kept apart: an entry added here also appears
// in ModernNames(), while those five must be listed by hand in Defaults() and FakeEntry().
const std::pair<const char *, intptr_t> kFakes[] = {
    {"glGenBuffers", Address(FakeGenBuffers)},
    {"glBindBuffer", Address(FakeBindBuffer)},
    {"glBufferData", Address(FakeBufferData)},
    {"glBufferSubData", Address(FakeBufferSubData)},
    {"glDeleteBuffers", Address(FakeDeleteBuffers)},
    {"glCreateShader", Address(FakeCreateShader)},
    {"glShaderSource", Address(FakeShaderSource)},
    {"glCompileShader", Address(FakeCompileShader)},
    {"glGetShaderiv", Address(FakeGetShaderiv)},
    {"glGetShaderInfoLog", Address(FakeGetShaderInfoLog)},
    {"glDeleteShader", Address(FakeDeleteShader)},
    {"glCreateProgram", Address(FakeCreateProgram)},
    {"glAttachShader", Address(FakeAttachShader)},
    {"glBindAttribLocation", Address(FakeBindAttribLocation)},
    {"glLinkProgram", Address(FakeLinkProgram)},
    {"glGetProgramiv", Address(FakeGetProgramiv)},
    {"glGetProgramInfoLog", Address(FakeGetProgramInfoLog)},
    {"glUseProgram", Address(FakeUseProgram)},
    {"glDeleteProgram", Address(FakeDeleteProgram)},
    {"glGetUniformLocation", Address(FakeGetUniformLocation)},
    {"glUniform2f", Address(FakeUniform2f)},
    {"glUniform1i", Address(FakeUniform1i)},
    {"glGenVertexArrays", Address(FakeGenVertexArrays)},
    {"glBindVertexArray", Address(FakeBindVertexArray)},
    {"glDeleteVertexArrays", Address(FakeDeleteVertexArrays)},
    {"glEnableVertexAttribArray", Address(FakeEnableVertexAttribArray)},
    {"glVertexAttribPointer", Address(FakeVertexAttribPointer)},
    {"glActiveTexture", Address(FakeActiveTexture)},
};

}  // namespace

// ---------------------------------------------------------------------------
// Control

// The script after Reset, built once: assigning it keeps the storage of the
// maps and strings in place, so a reset seldom allocates.
const Script &Defaults() {
  // The lambda runs once, on the first call; the result is const, so no test can change what later
  // resets start from.
  static const Script defaults = [] {
    Script s;
    s.tick = 1000;
    s.modulePath = L"C:\\Games\\Host\\host.exe";
    s.systemTime = kResetSystemTime;
    s.openGl32Loaded = true;
    s.currentContext = 0x1;
    for (const auto &fake : kFakes) s.wglAnswers[fake.first] = fake.second;
    // These five can be resolved after a reset although ModernNames() does not list them.
    s.wglAnswers["glGetBufferParameteriv"] = Address(FakeGetBufferParameteriv);
    s.wglAnswers["glGetStringi"] = Address(FakeGetStringi);
    s.wglAnswers["glPushDebugGroup"] = Address(FakePushDebugGroup);
    s.wglAnswers["glPopDebugGroup"] = Address(FakePopDebugGroup);
    s.wglAnswers["glObjectLabel"] = Address(FakeObjectLabel);
    // GL counts the default group, so a stack with nothing pushed has depth 1, not 0.
    s.integers[kDebugGroupStackDepth] = {1};
    s.integers[kMaxDebugGroupStackDepth] = {64};
    s.integers[kMaxDebugMessageLength] = {1024};
    s.integers[GL_VIEWPORT] = {0, 0, 800, 600};
    s.integers[GL_MATRIX_MODE] = {GL_MODELVIEW};
    s.integers[GL_MAX_TEXTURE_SIZE] = {16384};
    s.integers[kMaxTextureUnits] = {4};
    s.strings[GL_VENDOR] = "Stand-in Vendor";
    s.strings[GL_RENDERER] = "Stand-in Renderer";
    s.strings[GL_VERSION] = "4.5 Stand-in";
    s.strings[GL_EXTENSIONS] = "";
    // Each kind of object starts in its own hundred, so a name in the log shows its kind: 101 is a
    // buffer, 201 a vertex array, 301 a shader and 401 a program.
    s.nextBuffer = 101;
    s.nextVertexArray = 201;
    s.nextShader = 301;
    s.nextProgram = 401;
    s.compileStatus[kVertexShader] = 1;
    s.compileStatus[kFragmentShader] = 1;
    s.linkStatus = 1;
    s.uniformLocations = {{"uViewport", 0}, {"uTexture", 1}, {"uTextured", 2}};
    return s;
  }();
  return defaults;
}

// Restores the script while keeping the storage of recorded strings. Of the per-thread settings it
// clears just the calling thread's context: other threads keep theirs, and the last program used
// is not forgotten.
void Reset() {
  g_quiet.store(false, std::memory_order_relaxed);
  t_threadContext.reset();
  Script &s = S();
  // Moves the logged strings to the spares, so it must come before the spares are set aside below.
  ClearCalls();
  for (ProfileRead &read : s.profileReads) s.spareProfileReads.push_back(std::move(read));
  s.profileReads.clear();
  // The spares are taken out before the assignment, which would otherwise overwrite them with the
  // empty lists of Defaults(), and are put back afterwards.
  std::vector<std::string> spare = std::move(s.spareCalls);
  std::vector<ProfileRead> spareReads = std::move(s.spareProfileReads);
  // Also drops any profile query hook, since the defaults hold none.
  s = Defaults();
  s.spareCalls = std::move(spare);
  s.spareProfileReads = std::move(spareReads);
}

const std::vector<std::string> &Calls() { return S().calls; }
// Empties the call log alone. Recorded profile reads stay until Reset, so a test that looks at
// them after several refreshes must pick the latest ones, counting from the end.
void ClearCalls() {
  Script &s = S();
  for (std::string &call : s.calls) s.spareCalls.push_back(std::move(call));
  s.calls.clear();
}
// Lets a test place its own marker between recorded calls. The text goes to Record directly, so a
// percent sign in it is not taken as a format.
void Note(const std::string &text) {
  if (!Quiet()) Record(text.c_str());
}
// The relaxed store publishes nothing else, so the script should be complete, and quiet set,
// before the threads that use it are started.
void SetQuiet(bool quiet) { g_quiet.store(quiet, std::memory_order_relaxed); }
GLuint LastProgramUsedHere() { return t_lastProgram; }

void SetTick(DWORD tick) { S().tick = tick; }
void SetModulePath(const std::wstring &path) { S().modulePath = path; }
void SetModulePathAnswer(DWORD answer) { S().modulePathAnswer = answer; }
void SetProfileValue(const std::wstring &key, UINT value) {
  // Setting a value edits the file: it exists from now on and its last-write
  // time moves, a minute back from the system time for the first edit.
  Script &s = S();
  s.profile[key] = value;
  // Must come before settingsFileExists is set, as that flag tells the first edit from later ones.
  // Times count 100 ns units, so 600000000 is 60 seconds; each later edit adds a single unit,
  // enough for a different stamp. The size stays the same, so the time alone shows the edit.
  s.settingsFileLastWrite =
      s.settingsFileExists ? s.settingsFileLastWrite + 1 : s.systemTime - 600000000ull;
  s.settingsFileExists = true;
}
const std::vector<ProfileRead> &ProfileReads() { return S().profileReads; }
void SetSettingsFile(bool exists, uint64_t size, uint64_t lastWrite) {
  S().settingsFileExists = exists;
  S().settingsFileSize = size;
  S().settingsFileLastWrite = lastWrite;
}
void SetSettingsFileIsLink(bool link) { S().settingsFileIsLink = link; }
// `afterOpens` lets a test lock the file midway: with 1, the open before the keys are read
// succeeds and the one after them fails.
void LockSettingsFile(bool locked, int afterOpens) {
  S().settingsFileLocked = locked;
  S().opensBeforeLock = afterOpens;
}
void SetSettingsFileDenied(bool denied) { S().settingsFileDenied = denied; }
void SetSettingsFolderMissing(bool missing) { S().settingsFolderMissing = missing; }
void SetSettingsPathIsFolder(bool folder) { S().settingsPathIsFolder = folder; }
void SetSettingsFileQueryFails(bool time, bool size) {
  S().settingsTimeFails = time;
  S().settingsSizeFails = size;
}
// The new stamp appears once `afterReads` keys have been read, counted from now. It moves size and
// time but no profile value; an `afterReads` of 0 cancels a pending change.
void ChangeSettingsFileDuringRead(int afterReads, uint64_t size, uint64_t lastWrite) {
  S().readsBeforeChange = afterReads;
  S().changedSize = size;
  S().changedLastWrite = lastWrite;
}
void SetSystemTime(uint64_t fileTime) { S().systemTime = fileTime; }
void SetOpenGl32Loaded(bool loaded) { S().openGl32Loaded = loaded; }
void SetOpenGl32Export(const std::string &name, intptr_t address) {
  S().openGl32Exports[name] = address;
}

HGLRC Context(uintptr_t handle) { return reinterpret_cast<HGLRC>(handle); }
void SetCurrentContext(uintptr_t handle) { S().currentContext = handle; }
// Replaces one answer. An answer of 0 makes the entry point look missing; FakeEntry() gives the
// address to restore it.
void SetWglAnswer(const std::string &name, intptr_t answer) { S().wglAnswers[name] = answer; }
const std::vector<std::string> &ModernNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const auto &fake : kFakes) list.push_back(fake.first);
    return list;
  }();
  return names;
}
// Looks at the fakes themselves and not at the scripted answers, so it still gives the address
// after SetWglAnswer has replaced it. Unknown names give 0.
intptr_t FakeEntry(const std::string &name) {
  for (const auto &fake : kFakes)
    if (name == fake.first) return fake.second;
  if (name == "glGetBufferParameteriv") return Address(FakeGetBufferParameteriv);
  if (name == "glGetStringi") return Address(FakeGetStringi);
  if (name == "glPushDebugGroup") return Address(FakePushDebugGroup);
  if (name == "glPopDebugGroup") return Address(FakePopDebugGroup);
  if (name == "glObjectLabel") return Address(FakeObjectLabel);
  return 0;
}

void SetIntegers(GLenum pname, const std::vector<GLint> &values) { S().integers[pname] = values; }
void SetInteger(GLenum pname, GLint value) { S().integers[pname] = {value}; }
// Leaves an empty entry rather than removing it: a removed entry would make the query answer 0
// instead of writing nothing.
void RejectInteger(GLenum pname) { S().integers[pname].clear(); }
// Like a driver that rebuilds a string in place: the new text goes into the
// old one's storage when it fits, so glGetString may answer the same address
// for a different text.
void SetString(GLenum name, const char *text) {
  // A null text leaves an empty optional, for which glGetString answers null; that differs from
  // "", which answers a valid pointer to an empty string.
  std::optional<std::string> &slot = S().strings[name];
  if (text == nullptr)
    slot.reset();
  else if (slot)
    slot->assign(text);
  else
    slot = std::string(text);
}

void SetNextBufferName(GLuint name) { S().nextBuffer = name; }
void SetNextVertexArrayName(GLuint name) { S().nextVertexArray = name; }
void SetNextShaderName(GLuint name) { S().nextShader = name; }
void SetNextProgramName(GLuint name) { S().nextProgram = name; }
void SetCompileStatus(GLenum shaderType, GLint status) { S().compileStatus[shaderType] = status; }
void SetLinkStatus(GLint status) { S().linkStatus = status; }
void SetShaderInfoLog(const std::string &text) { S().shaderInfoLog = text; }
void SetProgramInfoLog(const std::string &text) { S().programInfoLog = text; }
void SetUniformLocation(const std::string &name, GLint location) {
  S().uniformLocations[name] = location;
}
// Returns a copy, so the result stays valid when the shader gets new source. A shader that was
// given none yields an empty string.
std::string ShaderSource(GLuint shader) { return S().shaderSources[shader]; }
const std::vector<uint8_t> &LastUploadedBytes() { return S().uploadedBytes; }
void SetBufferDataFails(bool fails) { S().bufferDataFails = fails; }

// Sets the list and its count together, so a loop from 0 to GL_NUM_EXTENSIONS fits glGetStringi. A
// test that wants them to disagree must set the count afterwards.
void SetIndexedExtensions(const std::vector<std::string> &names) {
  S().indexedExtensions = names;
  S().integers[kNumExtensions] = {static_cast<GLint>(names.size())};
}
// Adds to the unknown names for both glGetIntegerv and glGetString; just Reset takes them off
// again.
void RaiseInvalidEnum(GLenum name) { S().invalidEnums.push_back(name); }
const std::vector<std::string> &RaisedErrors() { return S().raisedErrors; }
void SetBufferSizeAnswer(std::optional<GLint> size) { S().bufferSizeAnswer = size; }
// Affects the calling thread alone. A handle of 0 means no context is current here, while
// ClearThreadContext returns to the shared one.
void SetThreadContext(uintptr_t handle) { t_threadContext = handle; }
void ClearThreadContext() { t_threadContext.reset(); }
void SetContextInteger(uintptr_t context, GLenum pname, GLint value) {
  S().contextIntegers[{context, pname}] = value;
}
void OnProfileQuery(std::function<void()> hook) { S().profileQueryHook = std::move(hook); }

}  // namespace standin

using standin::S;

// ---------------------------------------------------------------------------
// Windows kernel

BOOL DisableThreadLibraryCalls(HMODULE) {
  standin::Log("DisableThreadLibraryCalls()");
  return TRUE;
}

DWORD GetTickCount(void) {
  standin::Log("GetTickCount()");
  return S().tick;
}

// Fibers and their local storage: neither recorded nor scripted per call,
// since the library asks from any number of threads at once. Each thread
// starts on a fiber of its own; a fiber-local value lives with the fiber, a
// thread-local one with the thread. The callbacks run as Windows runs them:
// for a fiber's non-null values when it is deleted, for the current fiber's
// when its thread ends (unless it is terminated), and for every fiber's when
// the index is freed.
struct StandinFiber {
  // Atomic because FlsAlloc and FlsFree on one thread clear the slots of fibers that other threads
  // are running on.
  std::atomic<void *> values[standin::kLocalIndexes];
};

namespace standin {
namespace {

struct ThreadState;

// The index tables and registries behind the Fls and Tls calls. `lock` guards every member; the
// values themselves live in the fibers and threads and are atomic, so getting and setting one
// takes no lock.
struct LocalStorage {
  std::mutex lock;
  bool flsUsed[kLocalIndexes] = {};
  PFLS_CALLBACK_FUNCTION callbacks[kLocalIndexes] = {};
  bool tlsUsed[kLocalIndexes] = {};
  // Makes both FlsAlloc and TlsAlloc fail; indexes already handed out go on working.
  bool exhausted = false;
  std::set<StandinFiber *> fibers;  // every fiber not yet deleted
  std::set<ThreadState *> threads;  // every running thread
};

LocalStorage &Storage() {
  static LocalStorage *storage = new LocalStorage;  // outlives every thread
  return *storage;
}

// Runs the callbacks for a fiber's values and clears them.
void EndFiber(StandinFiber *fiber) {
  for (DWORD index = 0; index < kLocalIndexes; ++index) {
    PFLS_CALLBACK_FUNCTION callback;
    {
      // Held just long enough to read the callback. The mutex is not recursive, so a callback that
      // called FlsFree or FlsAlloc while it was held would deadlock.
      std::lock_guard<std::mutex> hold(Storage().lock);
      callback = Storage().flsUsed[index] ? Storage().callbacks[index] : nullptr;
    }
    // Taking the value and clearing the slot is one step: if FlsFree on another thread reaches the
    // same slot, one of the two gets the value and the callback runs once for it. The slot is
    // cleared even when there is no callback.
    void *value = fiber->values[index].exchange(nullptr);
    if (callback != nullptr && value != nullptr) callback(value);
  }
}

// One thread's registration, its own fiber and its thread-local slots. It is created on the
// thread's first use of local storage and destroyed when the thread ends.
struct ThreadState {
  // A member and not a heap object, so it must not be passed to DeleteFiber, which deletes what it
  // is given.
  StandinFiber own = {};
  StandinFiber *current = &own;
  std::atomic<void *> tls[kLocalIndexes] = {};
  bool terminated = false;
  ThreadState() {
    std::lock_guard<std::mutex> hold(Storage().lock);
    Storage().fibers.insert(&own);
    Storage().threads.insert(this);
  }
  ~ThreadState() {
    // Runs for the fiber the thread ends on, which need not be its own. It has to precede the lock
    // below, since EndFiber takes the same mutex.
    if (!terminated) EndFiber(current);
    std::lock_guard<std::mutex> hold(Storage().lock);
    // Both registries hold plain pointers that FlsAlloc, FlsFree and TlsAlloc walk, so the entries
    // must go before this object's memory does.
    Storage().fibers.erase(&own);
    Storage().threads.erase(this);
  }
};

ThreadState &ThisThread() {
  thread_local ThreadState state;
  return state;
}

}  // namespace

// The caller owns the result and ends it with DeleteFiber. It is registered at once, so index
// allocation and freeing reach it, but no thread runs on it until SwitchToFiber.
StandinFiber *CreateFiber() {
  StandinFiber *fiber = new StandinFiber();
  std::lock_guard<std::mutex> hold(Storage().lock);
  Storage().fibers.insert(fiber);
  return fiber;
}

StandinFiber *CurrentFiber() { return ThisThread().current; }

// Changes which fiber-local values the thread sees; execution simply continues on the same stack
// and the thread-local values stay. The returned fiber is what the caller switches back to.
StandinFiber *SwitchToFiber(StandinFiber *fiber) {
  StandinFiber *previous = ThisThread().current;
  ThisThread().current = fiber;
  return previous;
}

// The callbacks run while the fiber is still registered and alive. It is then unregistered before
// being freed, or a later FlsAlloc would write into freed memory. No thread may still have it as
// its current fiber.
void DeleteFiber(StandinFiber *fiber) {
  EndFiber(fiber);
  {
    std::lock_guard<std::mutex> hold(Storage().lock);
    Storage().fibers.erase(fiber);
  }
  delete fiber;
}

// The thread's destructor then skips the callbacks but still removes it from the registries.
void TerminateThisThread() { ThisThread().terminated = true; }

void ExhaustLocalStorage(bool exhausted) {
  std::lock_guard<std::mutex> hold(Storage().lock);
  Storage().exhausted = exhausted;
}

// Counts fiber-local and thread-local indexes together, each flag adding 0 or 1, so a test can
// compare the number before and after to see whether all were freed.
size_t LocalIndexesHeld() {
  std::lock_guard<std::mutex> hold(Storage().lock);
  size_t held = 0;
  for (DWORD index = 0; index < kLocalIndexes; ++index)
    held += Storage().flsUsed[index] + Storage().tlsUsed[index];
  return held;
}

}  // namespace standin

DWORD FlsAlloc(PFLS_CALLBACK_FUNCTION callback) {
  standin::LocalStorage &storage = standin::Storage();
  std::lock_guard<std::mutex> hold(storage.lock);
  // Hands out the lowest free index. When exhaustion is scripted the loop does not run at all, and
  // the call ends in the same failure as a full table.
  for (DWORD index = 0; index < standin::kLocalIndexes && !storage.exhausted; ++index) {
    if (storage.flsUsed[index]) continue;
    storage.flsUsed[index] = true;
    storage.callbacks[index] = callback;
    // FlsSetValue does not check that an index is allocated, so a slot may hold a leftover.
    // Clearing it in every fiber makes a reused index start out null everywhere.
    for (StandinFiber *fiber : storage.fibers) fiber->values[index].store(nullptr);
    return index;
  }
  return FLS_OUT_OF_INDEXES;
}

BOOL FlsFree(DWORD index) {
  standin::LocalStorage &storage = standin::Storage();
  // Filled under the lock and used after it, so callbacks are free to call back into these
  // functions.
  std::vector<void *> values;
  PFLS_CALLBACK_FUNCTION callback;
  {
    std::lock_guard<std::mutex> hold(storage.lock);
    // The range is tested first, so an invalid index never reaches the array. Freeing the same
    // index twice fails the second time.
    if (index >= standin::kLocalIndexes || !storage.flsUsed[index]) return FALSE;
    storage.flsUsed[index] = false;
    callback = storage.callbacks[index];
    for (StandinFiber *fiber : storage.fibers) {
      // Taken out before the lock is released: once the index is free another thread may be given
      // it, and must not find the old values there.
      void *value = fiber->values[index].exchange(nullptr);
      if (value != nullptr) values.push_back(value);
    }
  }
  // Without a callback the values are just dropped.
  if (callback != nullptr)
    for (void *value : values) callback(value);
  return TRUE;
}

PVOID FlsGetValue(DWORD index) {
  // Checks the range but not whether the index is allocated. FLS_OUT_OF_INDEXES lies outside the
  // range, so using the result of a failed FlsAlloc gives null.
  return index < standin::kLocalIndexes ? standin::ThisThread().current->values[index].load()
                                        : nullptr;
}

BOOL FlsSetValue(DWORD index, PVOID value) {
  if (index >= standin::kLocalIndexes) return FALSE;
  standin::ThisThread().current->values[index].store(value);
  return TRUE;
}

DWORD TlsAlloc(void) {
  standin::LocalStorage &storage = standin::Storage();
  std::lock_guard<std::mutex> hold(storage.lock);
  for (DWORD index = 0; index < standin::kLocalIndexes && !storage.exhausted; ++index) {
    if (storage.tlsUsed[index]) continue;
    storage.tlsUsed[index] = true;
    // Reaches the threads registered now; one that registers later starts with all slots null.
    for (standin::ThreadState *thread : storage.threads) thread->tls[index].store(nullptr);
    return index;
  }
  return TLS_OUT_OF_INDEXES;
}

// Runs no callbacks, as thread-local storage has none, and leaves the values in their slots: the
// next TlsAlloc of the index clears them.
BOOL TlsFree(DWORD index) {
  std::lock_guard<std::mutex> hold(standin::Storage().lock);
  if (index >= standin::kLocalIndexes || !standin::Storage().tlsUsed[index]) return FALSE;
  standin::Storage().tlsUsed[index] = false;
  return TRUE;
}

PVOID TlsGetValue(DWORD index) {
  return index < standin::kLocalIndexes ? standin::ThisThread().tls[index].load() : nullptr;
}

BOOL TlsSetValue(DWORD index, PVOID value) {
  if (index >= standin::kLocalIndexes) return FALSE;
  standin::ThisThread().tls[index].store(value);
  return TRUE;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  standin::Log("GetModuleFileNameW(%s,%lu)", module != nullptr ? "module" : "0",
               static_cast<unsigned long>(size));
  const std::wstring &path = S().modulePath;
  DWORD answer = 0;
  // With a size of 0 nothing may be written, not even the NUL, and the answer stays 0.
  if (size > 0) {
    size_t copied = std::min<size_t>(path.size(), size - 1);
    std::copy(path.begin(), path.begin() + static_cast<ptrdiff_t>(copied), buffer);
    buffer[copied] = 0;
    // Returning the full size signals a cut path. The reset path has 22 characters: a size of 260
    // answers 22, while a size of 22 copies 21 and a NUL and answers 22, equal to the size.
    answer = path.size() < size ? static_cast<DWORD>(path.size()) : size;
  }
  return S().modulePathAnswer.value_or(answer);
}

// Answers from the script and keeps the full arguments in ProfileReads(). The logged text leaves
// the path out, so a check of the path has to use that record.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR path) {
  if (!standin::Quiet()) {
    char narrowSection[128];
    char narrowKey[128];
    standin::NarrowInto(narrowSection, section);
    standin::NarrowInto(narrowKey, key);
    standin::Log("GetPrivateProfileIntW(%s,%s,%d)", narrowSection, narrowKey, defaultValue);
  }
  if (!standin::Quiet()) {
    standin::Script &s = S();
    // As in Record, an old entry is reused when there is one; its three strings are then assigned
    // in place.
    if (s.spareProfileReads.empty()) {
      s.profileReads.push_back({section, key, defaultValue, path});
    } else {
      s.profileReads.push_back(std::move(s.spareProfileReads.back()));
      s.spareProfileReads.pop_back();
      standin::ProfileRead &read = s.profileReads.back();
      read.section.assign(section);
      read.key.assign(key);
      read.defaultValue = defaultValue;
      read.path.assign(path);
    }
  }
  standin::Script &s = S();
  auto found = s.profile.find(std::wstring_view(key));
  // A pending lock does not hide the file while opens are still left, and the read does not use
  // one of them up: just CreateFileW counts down.
  const bool unreadable = (s.settingsFileLocked && s.opensBeforeLock == 0) ||
                          s.settingsFileDenied || s.settingsFolderMissing ||
                          s.settingsPathIsFolder;
  const UINT answer = found != s.profile.end() && !unreadable ? found->second
                                                               : static_cast<UINT>(defaultValue);
  // Comes after the answer is chosen. With 3 pending, the third read brings the count to 0 and
  // moves the stamp, so stamps taken before and after the keys differ. At 0 the test fails first
  // and the count stays there.
  if (s.readsBeforeChange > 0 && --s.readsBeforeChange == 0) {
    s.settingsFileSize = s.changedSize;
    s.settingsFileLastWrite = s.changedLastWrite;
  }
  return answer;
}

// One open file at a time is enough: the companion closes each before the next.
const HANDLE kSettingsHandle = reinterpret_cast<HANDLE>(uintptr_t{0x5E77});

// When several conditions are scripted, the order of these tests decides which error is seen:
// missing folder, folder at the path, no file, denied, locked. KindAtPath in the fuzz target's
// settings check looks in the same order, so the two must change together.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES,
                   DWORD disposition, DWORD flags, HANDLE) {
  char narrowPath[300];
  standin::NarrowInto(narrowPath, path);
  standin::Log("CreateFileW(%s,0x%X,%u,%u,0x%X)", narrowPath, access, share, disposition, flags);
  auto &s = S();
  if (s.settingsFolderMissing) {
    s.lastError = ERROR_PATH_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }
  if (s.settingsPathIsFolder) {
    // The same error as for a file whose access is refused, so the caller cannot tell a folder
    // from it without asking for the attributes.
    s.lastError = ERROR_ACCESS_DENIED;
    return INVALID_HANDLE_VALUE;
  }
  if (!s.settingsFileExists) {
    s.lastError = ERROR_FILE_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }
  if (s.settingsFileDenied) {
    s.lastError = ERROR_ACCESS_DENIED;
    return INVALID_HANDLE_VALUE;
  }
  if (s.settingsFileLocked && s.opensBeforeLock == 0) {
    s.lastError = ERROR_SHARING_VIOLATION;
    return INVALID_HANDLE_VALUE;
  }
  // Counts successful opens only, and does so whether or not the lock flag is set.
  if (s.opensBeforeLock > 0) --s.opensBeforeLock;
  return kSettingsHandle;
}

// A link's own attributes stay as they were when it was made: only an open
// handle reaches its target.
BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS, LPVOID info) {
  if (!standin::Quiet()) {
    char narrowPath[300];
    standin::NarrowInto(narrowPath, path);
    standin::Log("GetFileAttributesExW(%s)", narrowPath);
  }
  auto &s = S();
  if (s.settingsFolderMissing) {
    s.lastError = ERROR_PATH_NOT_FOUND;
    return FALSE;
  }
  // The attributes of a folder can be read although opening it fails, which is what lets the
  // caller recognise one by its directory flag.
  if (s.settingsPathIsFolder) {
    WIN32_FILE_ATTRIBUTE_DATA folder = {};
    folder.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY |
                              (s.settingsFileIsLink ? FILE_ATTRIBUTE_REPARSE_POINT : 0u);
    folder.ftLastWriteTime.dwLowDateTime = 7;
    memcpy(info, &folder, sizeof folder);
    return TRUE;
  }
  if (!s.settingsFileExists) {
    s.lastError = ERROR_FILE_NOT_FOUND;
    return FALSE;
  }
  if (s.settingsFileDenied) {
    s.lastError = ERROR_ACCESS_DENIED;
    return FALSE;
  }
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  // A fixed time and a size of 0, whatever happens to the target, so an edit of the target cannot
  // be seen by path.
  if (s.settingsFileIsLink) {
    data.dwFileAttributes = FILE_ATTRIBUTE_REPARSE_POINT;
    data.ftLastWriteTime.dwLowDateTime = 1;
  } else {
    data.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    // The 64-bit values are split into 32-bit halves: 0x100000002 gives a low part of 2 and a high
    // part of 1.
    data.ftLastWriteTime.dwLowDateTime = static_cast<DWORD>(s.settingsFileLastWrite);
    data.ftLastWriteTime.dwHighDateTime = static_cast<DWORD>(s.settingsFileLastWrite >> 32);
    data.nFileSizeLow = static_cast<DWORD>(s.settingsFileSize);
    data.nFileSizeHigh = static_cast<DWORD>(s.settingsFileSize >> 32);
  }
  // The information level is ignored, so `info` must have room for a WIN32_FILE_ATTRIBUTE_DATA.
  memcpy(info, &data, sizeof data);
  return TRUE;
}

BOOL GetFileTime(HANDLE file, FILETIME *creation, FILETIME *lastAccess, FILETIME *lastWrite) {
  standin::Log("GetFileTime()");
  if (file != kSettingsHandle) return FALSE;
  // Time and size fail independently, so a test can make either half of a stamp unavailable on a
  // handle that opened well.
  if (S().settingsTimeFails) {
    S().lastError = ERROR_INVALID_FUNCTION;
    return FALSE;
  }
  const FILETIME none = {};
  if (creation != nullptr) *creation = none;
  if (lastAccess != nullptr) *lastAccess = none;
  // Each output is optional. The time is the target's even for a link, since the handle stands for
  // the opened file.
  if (lastWrite != nullptr) {
    lastWrite->dwLowDateTime = static_cast<DWORD>(S().settingsFileLastWrite);
    lastWrite->dwHighDateTime = static_cast<DWORD>(S().settingsFileLastWrite >> 32);
  }
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER *size) {
  standin::Log("GetFileSizeEx()");
  if (file != kSettingsHandle) return FALSE;
  if (S().settingsSizeFails) {
    S().lastError = ERROR_INVALID_FUNCTION;
    return FALSE;
  }
  size->QuadPart = static_cast<int64_t>(S().settingsFileSize);
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  standin::Log("CloseHandle()");
  // No count of open handles is kept; a test finds a missing close by comparing the logged calls.
  return handle == kSettingsHandle ? TRUE : FALSE;
}

// Not logged, so asking for the error does not show up in the call order.
DWORD GetLastError(void) { return S().lastError; }

void GetSystemTimeAsFileTime(FILETIME *time) {
  standin::Log("GetSystemTimeAsFileTime()");
  time->dwLowDateTime = static_cast<DWORD>(S().systemTime);
  time->dwHighDateTime = static_cast<DWORD>(S().systemTime >> 32);
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  std::string narrow = standin::Narrow(name);
  standin::Log("GetModuleHandleW(%s)", narrow.c_str());
  // Windows ignores case in module names, so "OpenGL32.DLL" matches too. The log line above keeps
  // the spelling the caller used.
  std::transform(narrow.begin(), narrow.end(), narrow.begin(),
                 [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return S().openGl32Loaded && narrow == "opengl32.dll" ? standin::kOpenGl32 : nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  standin::Log("GetProcAddress(%s)", name);
  if (module != standin::kOpenGl32) return nullptr;
  // Searches the scripted exports, not the fakes: an entry point that WGL answers is not found
  // here unless a test adds it.
  auto found = S().openGl32Exports.find(std::string_view(name));
  return reinterpret_cast<FARPROC>(found != S().openGl32Exports.end() ? found->second : 0);
}

// ---------------------------------------------------------------------------
// WGL

HGLRC wglGetCurrentContext(void) {
  standin::Log("wglGetCurrentContext()");
  return standin::Context(standin::CurrentContext());
}

PROC wglGetProcAddress(LPCSTR name) {
  standin::Log("wglGetProcAddress(%s)", name);
  // Answers the same for every context, and also when none is current. Unknown names give null.
  auto found = S().wglAnswers.find(std::string_view(name));
  return reinterpret_cast<PROC>(found != S().wglAnswers.end() ? found->second : 0);
}

// ---------------------------------------------------------------------------
// OpenGL 1.1

void glGetIntegerv(GLenum pname, GLint *data) {
  standin::Log("glGetIntegerv(0x%04X)", pname);
  // Runs before anything is looked up, so a hook that changes the script or the context affects
  // the answer to this very query.
  if (pname == standin::kContextProfileMask && S().profileQueryHook) S().profileQueryHook();
  // An unknown name raises the error and leaves `data` untouched. This is tested before the
  // per-context answers, so those cannot bring the name back.
  if (standin::Unknown(pname)) {
    standin::Raise(standin::kInvalidEnum, "glGetIntegerv", pname);
    return;
  }
  auto own = S().contextIntegers.find({standin::CurrentContext(), pname});
  if (own != S().contextIntegers.end()) {
    data[0] = own->second;
    return;
  }
  auto found = S().integers.find(pname);
  if (found == S().integers.end())
    data[0] = 0;
  else
    std::copy(found->second.begin(), found->second.end(), data);
}

const GLubyte *glGetString(GLenum name) {
  standin::Log("glGetString(0x%04X)", name);
  if (standin::Unknown(name)) {
    standin::Raise(standin::kInvalidEnum, "glGetString", name);
    return nullptr;
  }
  auto found = S().strings.find(name);
  // A name that was never scripted and one set to null both answer null, without raising an error.
  if (found == S().strings.end() || !found->second) return nullptr;
  // Points into the script's storage: a later SetString may change the text under this address, so
  // a caller that needs the old text must copy it.
  return reinterpret_cast<const GLubyte *>(found->second->c_str());
}

// From here on the calls are logged and nothing else: pushing, enabling or binding does not change
// what any query answers.
void glPushAttrib(GLbitfield mask) { standin::Log("glPushAttrib(0x%X)", mask); }
void glPopAttrib(void) { standin::Log("glPopAttrib()"); }
void glPushClientAttrib(GLbitfield mask) { standin::Log("glPushClientAttrib(0x%X)", mask); }
void glPopClientAttrib(void) { standin::Log("glPopClientAttrib()"); }
void glEnable(GLenum cap) { standin::Log("glEnable(0x%04X)", cap); }
void glDisable(GLenum cap) { standin::Log("glDisable(0x%04X)", cap); }
void glBlendFunc(GLenum sfactor, GLenum dfactor) {
  standin::Log("glBlendFunc(0x%04X,0x%04X)", sfactor, dfactor);
}
void glBindTexture(GLenum target, GLuint texture) {
  standin::Log("glBindTexture(0x%04X,%u)", target, texture);
}
void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  standin::Log("glDrawArrays(0x%04X,%d,%d)", mode, first, count);
}
void glMatrixMode(GLenum mode) { standin::Log("glMatrixMode(0x%04X)", mode); }
void glPushMatrix(void) { standin::Log("glPushMatrix()"); }
void glPopMatrix(void) { standin::Log("glPopMatrix()"); }
void glLoadIdentity(void) { standin::Log("glLoadIdentity()"); }
void glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
             GLdouble zFar) {
  // The full precision lets a test tell a projection edge that is off by a tiny amount from the
  // exact one.
  standin::Log("glOrtho(%.17g,%.17g,%.17g,%.17g,%.17g,%.17g)", left, right, bottom, top, zNear,
               zFar);
}
void glColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
  standin::Log("glColor4ub(%u,%u,%u,%u)", r, g, b, a);
}
void glBegin(GLenum mode) { standin::Log("glBegin(0x%04X)", mode); }
void glEnd(void) { standin::Log("glEnd()"); }
void glVertex2i(GLint x, GLint y) { standin::Log("glVertex2i(%d,%d)", x, y); }
void glEnableClientState(GLenum array) { standin::Log("glEnableClientState(0x%04X)", array); }
void glVertexPointer(GLint size, GLenum type, GLsizei stride, const void *pointer) {
  // The pointer is logged as a number, since with a buffer bound it is an offset into that buffer.
  standin::Log("glVertexPointer(%d,0x%04X,%d,%llu)", size, type, stride,
               standin::Offset(pointer));
}
void glColorPointer(GLint size, GLenum type, GLsizei stride, const void *pointer) {
  standin::Log("glColorPointer(%d,0x%04X,%d,%llu)", size, type, stride,
               standin::Offset(pointer));
}
