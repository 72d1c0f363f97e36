// What the stand-in platform has been told to answer (driver strings and
// integers, entry points, current context, tick, executable path, settings
// keys), kept beside it so that the checks can work out on their own what
// the companion should have done. Every change goes through this file: it
// tells the stand-in and notes the answer here in one step.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform_standin.h"

class FuzzedDataProvider;

namespace kvfuzz {

// The eight settings keys in the order the companion reads them.
constexpr size_t kSettingsKeyCount = 9;
extern const wchar_t *const kSettingsKeys[kSettingsKeyCount];

struct DriverMirror {
  // GL_VENDOR, GL_RENDERER, GL_VERSION, GL_EXTENSIONS; empty = null.
  std::optional<std::string> strings[4];
  // Integer queries: the values written, or an empty list when the query
  // writes nothing. Names missing here answer a single 0.
  std::map<GLenum, std::vector<GLint>> integers;
  std::map<std::string, intptr_t> wglAnswers;  // missing names answer 0
  std::map<std::string, intptr_t> exports;     // opengl32.dll's own exports
  bool openGl32Loaded = true;
  uintptr_t context = 1;
  uint32_t tick = 1000;
  std::wstring modulePath;
  std::optional<uint32_t> modulePathAnswer;
  // What glGetStringi lists for GL_EXTENSIONS (GL_NUM_EXTENSIONS is among
  // the integers).
  std::vector<std::string> indexedExtensions;
  std::string shaderInfoLog;   // as the driver hands it out
  std::string programInfoLog;
  std::map<std::wstring, uint32_t, std::less<>> profile;  // settings keys present in the file
  bool editedSinceRead = false;              // a key changed since the last full read
  // The file's size and time were set since the last full read: they may now
  // equal those of that read, and an unchanged file is not read again.
  bool stampSetSinceRead = false;
  bool settingsExists = false;  // a key was set, or the file rewritten
  bool settingsLink = false;    // the path is a symbolic link to the file
  bool settingsLocked = false;  // held exclusively: opens fail, keys answer defaults
  bool settingsDenied = false;  // access refused: attributes and opens fail, keys answer defaults
  bool settingsFolderMissing = false;  // attributes and opens find no path, keys answer defaults
  bool settingsQueryFails = false;     // the open file's time or size cannot be queried
  bool settingsPathIsFolder = false;   // a folder at the path: opens denied, keys answer defaults
  uint64_t settingsSize = 0;
  uint64_t settingsLastWrite = 0;
  uint64_t systemTime = 0;
  // A write by another program during the next read: after this many profile
  // reads (0 = none) the file takes the size and time below.
  int changeAfterReads = 0;
  uint64_t changedSize = 0;
  uint64_t changedLastWrite = 0;
};

// Resets the stand-in and the mirror to the stand-in's defaults.
void ResetDriver(DriverMirror &mirror);

// One change of the driver's or the platform's answers, chosen by the input.
void ChangeDriver(FuzzedDataProvider &input, DriverMirror &mirror);

// --- What the companion should make of those answers ------------------------

// glGetString's answer for a name (index into strings), or null.
const char *DriverString(const DriverMirror &mirror, GLenum name);
// The text the companion reports: the driver's string or "unavailable".
std::string TextOrUnavailable(const DriverMirror &mirror, GLenum name);
// The single value a one-value query leaves in a variable preset to 0.
GLint QueriedInteger(const DriverMirror &mirror, GLenum name);
// Whether a GL name resolves: wglGetProcAddress, or for its non-answers the
// export of a loaded opengl32.dll.
bool Resolves(const DriverMirror &mirror, const std::string &name);
// Whether all 28 entry points of the modern backend and the store's size
// query resolve.
bool ModernApiResolves(const DriverMirror &mirror);
// The version test: major.minor at the start of GL_VERSION, 3.3 or later.
bool VersionIs33OrLater(const DriverMirror &mirror);
// What asking the current context about its fixed-function pipeline
// answers, and the queries it makes: GL_CONTEXT_FLAGS from 3.0, the profile
// mask from 3.2, the extension names one by one on 3.1 and, where the
// pipeline is missing, once more for the capability bits.
struct ProfileAnswer {
  bool lacksFixedFunction;
  uint32_t extensionBits;  // where lacking
  size_t flagQueries, maskQueries, listQueries, nameReads;
};
ProfileAnswer ExpectedProfileAnswer(const DriverMirror &mirror);
// The settings path for the executable path as the stand-in hands it out, or
// nothing when the companion must fall back.
std::optional<std::wstring> SettingsPath(const DriverMirror &mirror);

}  // namespace kvfuzz
