#include "driver_mirror.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include "platform/platform.h"
#include "record_fields.h"
#include "standin_control.h"

namespace kvfuzz {

const wchar_t *const kSettingsKeys[kSettingsKeyCount] = {
    L"DiagnosticOverlay",        L"CapabilityLog",   L"BackendProbeOverlay",
    L"RequireDedicatedGpuForBackendProbe", L"ModernBackend", L"RequireOpenGL33",
    L"ModernBackendMaxVertices", L"DiagnosticHeartbeatFrames", L"GpuDebugAnnotations"};

namespace {

constexpr GLenum kStringNames[4] = {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_EXTENSIONS};

// Texts worth offering often: GPU tokens, version forms, extension lists.
const char *const kInterestingTexts[] = {
    "NVIDIA Corporation", "ATI Technologies Inc.", "Intel", "Mesa", "AMD Radeon RX 580",
    "ati radeon", "GeForce", "4.5 (Compatibility Profile) Mesa 22.3.6", "3.3", "3.2", "2.1",
    " 3.3", "3.1 Mesa 23.0", "x.y", "3", "", "-4.0", "+3.3", "99999999999.9", "4294967299.0",
    "OpenGL ES 3.2", "GL_ARB_timer_query",
    ("GL_ARB_framebuffer_object GL_EXT_texture_filter_anisotropic GL_ARB_timer_query "
     "GL_ARB_buffer_storage GL_ARB_direct_state_access"),
    "xGL_ARB_timer_query GL_ARB_timer_query_extra\tGL_ARB_buffer_storage\t",
    "3.0 Mesa", "3.1", "4.5 (Core Profile) Mesa 22.3.6"};

// Extension lists read name by name.
const std::vector<std::string> kIndexedLists[] = {
    {},
    {"GL_ARB_compatibility"},
    {"GL_ARB_timer_query", "GL_ARB_buffer_storage"},
    {"GL_ARB_framebuffer_object", "GL_EXT_texture_filter_anisotropic", "GL_ARB_timer_query",
     "GL_ARB_buffer_storage", "GL_ARB_direct_state_access", "GL_ARB_compatibility"},
    {"GL_ARB_compatibility_x", "xGL_ARB_timer_query", "GL_ARB_direct_state_access"}};

// Integer queries the companion makes; the viewport writes four values.
struct IntegerQuery {
  GLenum name;
  size_t count;
};
constexpr IntegerQuery kIntegerQueries[] = {
    {GL_MAX_TEXTURE_SIZE, 1}, {0x84E2 /* GL_MAX_TEXTURE_UNITS */, 1},
    {GL_VIEWPORT, 4},         {GL_MATRIX_MODE, 1},
    {0x8B8D /* GL_CURRENT_PROGRAM */, 1}, {0x85B5 /* GL_VERTEX_ARRAY_BINDING */, 1},
    {0x8894 /* GL_ARRAY_BUFFER_BINDING */, 1}, {0x84E0 /* GL_ACTIVE_TEXTURE */, 1},
    {GL_TEXTURE_BINDING_2D, 1}, {GL_CONTEXT_PROFILE_MASK, 1},
    {0x821E /* GL_CONTEXT_FLAGS */, 1}, {0x821D /* GL_NUM_EXTENSIONS */, 1}};

constexpr uint32_t kInterestingValues[] = {0,     1,     2,      59,     60,         61,
                                           3600,  3601,  4095,   4096,   4097,       32768,
                                           65536, 131072, 131073, 0x7FFFFFFF, 0x80000000,
                                           0xFFFFFFFF};

template <typename T, size_t N>
const T &Pick(FuzzedDataProvider &input, const T (&table)[N]) {
  return table[input.ConsumeIntegralInRange<size_t>(0, N - 1)];
}

std::string SomeText(FuzzedDataProvider &input) {
  switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0:
      return Pick(input, kInterestingTexts);
    case 1:
      return input.ConsumeRandomLengthString(1024);
    default: {
      // Long texts: one character repeated, mostly just around a buffer's
      // size (the snapshot's fields, the log lines, the kept extension
      // string), sometimes any length up to well past every buffer. Every
      // frame reads these texts, so the lengths that matter come cheap.
      const char c = input.ConsumeIntegralInRange<char>(1, 127);
      static constexpr size_t kEdges[] = {63,  64,  65,  95,  96,  97,  127,   128,   129,
                                          511, 512, 513, 639, 640, 641, 16383, 16384, 16385};
      const size_t length = OneIn(input, 8) ? input.ConsumeIntegralInRange<size_t>(0, 20000)
                                            : Pick(input, kEdges);
      return std::string(length, c);
    }
  }
}

void SetString(FuzzedDataProvider &input, DriverMirror &mirror) {
  const size_t which = input.ConsumeIntegralInRange<size_t>(0, 3);
  if (OneIn(input, 5)) {
    mirror.strings[which].reset();
    standin::SetString(kStringNames[which], nullptr);
    return;
  }
  const std::string text = SomeText(input);
  // The driver hands out a C string: it ends at the first NUL.
  mirror.strings[which] = std::string(text.c_str());
  standin::SetString(kStringNames[which], text.c_str());
}

void SetInteger(FuzzedDataProvider &input, DriverMirror &mirror) {
  const IntegerQuery &query = Pick(input, kIntegerQueries);
  std::vector<GLint> values;
  if (query.name == GL_CONTEXT_PROFILE_MASK || query.name == 0x821E) {
    // Core or forward-compatible, compatibility or other flags, both bits,
    // none, or (below) nothing written.
    constexpr GLint kMasks[] = {0x1, 0x2, 0x3, 0, -1};
    if (!OneIn(input, 5)) values.push_back(Pick(input, kMasks));
  } else if (query.name == 0x821D) {
    if (input.ConsumeBool()) {
      // A list, with its count.
      mirror.indexedExtensions = Pick(input, kIndexedLists);
      standin::SetIndexedExtensions(mirror.indexedExtensions);
      mirror.integers[query.name] = {static_cast<GLint>(mirror.indexedExtensions.size())};
      return;
    }
    // A count that the list does not bear out, also past the companion's cap.
    constexpr GLint kCounts[] = {0, 1, 2, 7, -1, 4097};
    if (!OneIn(input, 5)) values.push_back(Pick(input, kCounts));
  } else if (!OneIn(input, 5)) {
    for (size_t i = 0; i < query.count; ++i)
      values.push_back(input.ConsumeBool() ? input.ConsumeIntegral<GLint>()
                                           : input.ConsumeIntegralInRange<GLint>(-2, 1024));
  }
  mirror.integers[query.name] = values;
  standin::SetIntegers(query.name, values);
}

void SetEntryPoint(FuzzedDataProvider &input, DriverMirror &mirror) {
  if (OneIn(input, 10)) {
    mirror.openGl32Loaded = input.ConsumeBool();
    standin::SetOpenGl32Loaded(mirror.openGl32Loaded);
    return;
  }
  const std::vector<std::string> &names = standin::ModernNames();
  // The 28, or one of the two the companion looks up apart from them.
  const char *const kOthers[] = {"glGetBufferParameteriv", "glGetStringi"};
  const std::string name = OneIn(input, 8)
                               ? std::string(Pick(input, kOthers))
                               : names[input.ConsumeIntegralInRange<size_t>(0, names.size() - 1)];
  const intptr_t fake = standin::FakeEntry(name);
  // Only the driver's non-answers or the right fake: any other value would be
  // called as a function, as the companion is meant to.
  const intptr_t answers[] = {fake, 0, 1, 2, 3, -1};
  mirror.wglAnswers[name] = Pick(input, answers);
  standin::SetWglAnswer(name, mirror.wglAnswers[name]);
  mirror.exports[name] = input.ConsumeBool() ? fake : 0;
  standin::SetOpenGl32Export(name, mirror.exports[name]);
}

void SetShaderWork(FuzzedDataProvider &input, DriverMirror &mirror) {
  switch (input.ConsumeIntegralInRange(0, 6)) {
    case 0:
      standin::SetCompileStatus(input.ConsumeBool() ? 0x8B31u /* vertex */ : 0x8B30u /* fragment */,
                                input.ConsumeIntegralInRange(-1, 2));
      break;
    case 1:
      standin::SetLinkStatus(input.ConsumeIntegralInRange(-1, 2));
      break;
    case 2:
      mirror.shaderInfoLog = SomeText(input);
      standin::SetShaderInfoLog(mirror.shaderInfoLog);
      break;
    case 3:
      mirror.programInfoLog = SomeText(input);
      standin::SetProgramInfoLog(mirror.programInfoLog);
      break;
    case 4: {
      const char *const uniforms[] = {"uViewport", "uTexture", "uTextured"};
      standin::SetUniformLocation(Pick(input, uniforms), input.ConsumeIntegralInRange(-2, 16));
      break;
    }
    case 5: {
      const GLuint name = input.ConsumeBool() ? 0u : input.ConsumeIntegral<GLuint>();
      switch (input.ConsumeIntegralInRange(0, 3)) {
        case 0: standin::SetNextBufferName(name); break;
        case 1: standin::SetNextVertexArrayName(name); break;
        case 2: standin::SetNextShaderName(name); break;
        default: standin::SetNextProgramName(name); break;
      }
      break;
    }
    default:
      break;
  }
}

uint32_t SomeSettingValue(FuzzedDataProvider &input) {
  switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0: return 0;
    case 1: return 1;
    case 2: return Pick(input, kInterestingValues);
    default: return input.ConsumeIntegral<uint32_t>();
  }
}

void SetSettingsKey(FuzzedDataProvider &input, DriverMirror &mirror, const std::wstring &key) {
  const uint32_t value = SomeSettingValue(input);
  mirror.profile[key] = value;
  mirror.editedSinceRead = true;
  // The edit moves the time on, from a minute before the system time for a
  // file that did not exist.
  mirror.settingsLastWrite =
      mirror.settingsExists ? mirror.settingsLastWrite + 1 : mirror.systemTime - 600000000ull;
  mirror.settingsExists = true;
  standin::SetProfileValue(key, value);
}

// One key edited, or the whole file written with every key.
void EditSettings(FuzzedDataProvider &input, DriverMirror &mirror) {
  if (input.ConsumeBool()) {
    for (const wchar_t *key : kSettingsKeys) SetSettingsKey(input, mirror, key);
  } else if (OneIn(input, 9)) {
    SetSettingsKey(input, mirror, L"UnknownKey");
  } else {
    SetSettingsKey(input, mirror, Pick(input, kSettingsKeys));
  }
}

void SetModulePath(FuzzedDataProvider &input, DriverMirror &mirror) {
  std::wstring path;
  switch (input.ConsumeIntegralInRange(0, 4)) {
    case 0: path = L"C:\\Games\\Host\\host.exe"; break;
    case 1: path = L"host.exe"; break;  // no separator at all
    case 2: path = L"C:/Games/Host/host.exe"; break;
    case 3: path = L""; break;
    default:
      // A directory that brings the path near and past 260 characters.
      path = L"C:\\" + std::wstring(input.ConsumeIntegralInRange<size_t>(0, 300), L'd') +
             L"\\host.exe";
      break;
  }
  mirror.modulePath = path;
  standin::SetModulePath(path);
  if (OneIn(input, 4)) {
    mirror.modulePathAnswer = input.ConsumeIntegralInRange<uint32_t>(0, 300);
    standin::SetModulePathAnswer(*mirror.modulePathAnswer);
  }
}

// The settings path turned into a symbolic link (or back), or the file held
// exclusively by another program, or access to it refused (or allowed
// again), or its folder gone (or back), or the open file's time or size
// refusing the query, or a folder put where the file should be (or taken
// away), or a write by another program during the next read.
void SetSettingsAccess(FuzzedDataProvider &input, DriverMirror &mirror) {
  const bool on = input.ConsumeBool();
  switch (input.ConsumeIntegralInRange(0, 6)) {
    case 0:
      mirror.settingsLink = on;
      standin::SetSettingsFileIsLink(on);
      break;
    case 1:
      mirror.settingsLocked = on;
      standin::LockSettingsFile(on);
      break;
    case 2:
      mirror.settingsDenied = on;
      standin::SetSettingsFileDenied(on);
      break;
    case 3:
      mirror.settingsFolderMissing = on;
      standin::SetSettingsFolderMissing(on);
      break;
    case 4: {
      const bool time = input.ConsumeBool();
      mirror.settingsQueryFails = on;
      standin::SetSettingsFileQueryFails(on && time, on && !time);
      break;
    }
    case 5:
      mirror.settingsPathIsFolder = on;
      standin::SetSettingsPathIsFolder(on);
      break;
    default:
      // The keys stay, so that the values read are known; the size or only
      // the time changes.
      mirror.changeAfterReads =
          on ? input.ConsumeIntegralInRange(1, static_cast<int>(kSettingsKeyCount)) : 0;
      mirror.changedSize = input.ConsumeBool() ? mirror.settingsSize
                                               : input.ConsumeIntegralInRange<uint64_t>(0, 70000);
      mirror.changedLastWrite = input.ConsumeBool() ? mirror.settingsLastWrite + 1
                                                    : input.ConsumeIntegral<uint64_t>();
      standin::ChangeSettingsFileDuringRead(mirror.changeAfterReads, mirror.changedSize,
                                            mirror.changedLastWrite);
      break;
  }
}

}  // namespace

void ResetDriver(DriverMirror &mirror) {
  standin::Reset();
  // Built once; assigning it keeps the storage of the mirror's maps.
  static const DriverMirror defaults = [] {
    DriverMirror d;
    d.strings[0] = "Stand-in Vendor";
    d.strings[1] = "Stand-in Renderer";
    d.strings[2] = "4.5 Stand-in";
    d.strings[3] = "";
    d.integers[GL_VIEWPORT] = {0, 0, 800, 600};
    d.integers[GL_MATRIX_MODE] = {GL_MODELVIEW};
    d.integers[GL_MAX_TEXTURE_SIZE] = {16384};
    d.integers[0x84E2] = {4};
    for (const std::string &name : standin::ModernNames())
      d.wglAnswers[name] = standin::FakeEntry(name);
    for (const char *name : {"glGetBufferParameteriv", "glGetStringi"})
      d.wglAnswers[name] = standin::FakeEntry(name);
    d.modulePath = L"C:\\Games\\Host\\host.exe";
    d.systemTime = standin::kResetSystemTime;
    return d;
  }();
  mirror = defaults;
}

void ChangeDriver(FuzzedDataProvider &input, DriverMirror &mirror) {
  switch (input.ConsumeIntegralInRange(0, 8)) {
    case 0: SetString(input, mirror); break;
    case 1: SetInteger(input, mirror); break;
    case 2: SetEntryPoint(input, mirror); break;
    case 3: SetShaderWork(input, mirror); break;
    case 4:
      // Mostly a few contexts; now and then more than the companion's table
      // of recent contexts holds.
      mirror.context = input.ConsumeIntegralInRange<uintptr_t>(0, 11);
      standin::SetCurrentContext(mirror.context);
      break;
    case 5: EditSettings(input, mirror); break;
    case 6:
      // Usually a throttle step, sometimes anywhere (also across the wrap).
      mirror.tick += input.ConsumeBool() ? input.ConsumeIntegralInRange<uint32_t>(0, 1001)
                                         : input.ConsumeIntegral<uint32_t>();
      standin::SetTick(mirror.tick);
      break;
    case 7: {
      // One byte: 0 as a rewrite, 4 as a change of access, else the time.
      const int kind = input.ConsumeIntegralInRange(0, 7);
      if (kind == 4) {
        SetSettingsAccess(input, mirror);
      } else if (kind == 0) {
        // The file rewritten by another program with the same keys, or gone:
        // a new size and last-write time, or none.
        mirror.settingsExists = !OneIn(input, 4);
        mirror.settingsSize = input.ConsumeIntegralInRange<uint64_t>(0, 70000);
        mirror.settingsLastWrite = input.ConsumeIntegral<uint64_t>();
        standin::SetSettingsFile(mirror.settingsExists, mirror.settingsSize,
                                 mirror.settingsLastWrite);
        mirror.stampSetSinceRead = true;
      } else {
        // The file's last write seen from another system time: near it, the
        // settle rule keeps re-reading.
        mirror.systemTime = input.ConsumeIntegral<uint64_t>();
        standin::SetSystemTime(mirror.systemTime);
      }
      break;
    }
    default: SetModulePath(input, mirror); break;
  }
}

const char *DriverString(const DriverMirror &mirror, GLenum name) {
  for (size_t i = 0; i < 4; ++i)
    if (kStringNames[i] == name) return mirror.strings[i] ? mirror.strings[i]->c_str() : nullptr;
  return nullptr;
}

std::string TextOrUnavailable(const DriverMirror &mirror, GLenum name) {
  const char *text = DriverString(mirror, name);
  return text != nullptr ? text : "unavailable";
}

GLint QueriedInteger(const DriverMirror &mirror, GLenum name) {
  auto found = mirror.integers.find(name);
  if (found == mirror.integers.end() || found->second.empty()) return 0;
  return found->second[0];
}

bool Resolves(const DriverMirror &mirror, const std::string &name) {
  auto answer = mirror.wglAnswers.find(name);
  const intptr_t value = answer != mirror.wglAnswers.end() ? answer->second : 0;
  if (value != 0 && value != 1 && value != 2 && value != 3 && value != -1) return true;
  auto exported = mirror.exports.find(name);
  return mirror.openGl32Loaded && exported != mirror.exports.end() && exported->second != 0;
}

bool ModernApiResolves(const DriverMirror &mirror) {
  for (const std::string &name : standin::ModernNames())
    if (!Resolves(mirror, name)) return false;
  return Resolves(mirror, "glGetBufferParameteriv");
}

namespace {

// GL_VERSION's major.minor, "%d.%d" read with strtol, so that numbers beyond
// long saturate.
bool ParseVersion(const DriverMirror &mirror, long *major, long *minor) {
  const char *version = DriverString(mirror, GL_VERSION);
  if (version == nullptr) return false;
  char *end = nullptr;
  *major = strtol(version, &end, 10);
  if (end == version || *end != '.') return false;
  const char *minorText = end + 1;
  *minor = strtol(minorText, &end, 10);
  return end != minorText;
}

bool VersionAtLeast(const DriverMirror &mirror, long wantMajor, long wantMinor) {
  long major = 0;
  long minor = 0;
  if (!ParseVersion(mirror, &major, &minor)) return false;
  return major > wantMajor || (major == wantMajor && minor >= wantMinor);
}

// The names glGetStringi hands out: up to GL_NUM_EXTENSIONS (at most 4096),
// null past the end of the list and so skipped. Counts the reads.
std::vector<std::string> IndexedNames(const DriverMirror &mirror, ProfileAnswer &answer) {
  std::vector<std::string> names;
  if (!Resolves(mirror, "glGetStringi")) return names;
  ++answer.listQueries;
  GLint count = QueriedInteger(mirror, 0x821D);
  if (count > 4096) count = 4096;
  for (GLint i = 0; i < count; ++i) {
    ++answer.nameReads;
    if (static_cast<size_t>(i) < mirror.indexedExtensions.size())
      names.push_back(mirror.indexedExtensions[i]);
  }
  return names;
}

bool Lists(const std::vector<std::string> &names, const char *name) {
  for (const std::string &n : names)
    if (n == name) return true;
  return false;
}

}  // namespace

bool VersionIs33OrLater(const DriverMirror &mirror) { return VersionAtLeast(mirror, 3, 3); }

ProfileAnswer ExpectedProfileAnswer(const DriverMirror &mirror) {
  ProfileAnswer answer = {false, 0, 0, 0, 0, 0};
  long major = 0;
  long minor = 0;
  if (!ParseVersion(mirror, &major, &minor) || major < 3) return answer;
  // The companion presets its variables to 0: a query that writes nothing
  // reads as no bit.
  ++answer.flagQueries;
  if ((QueriedInteger(mirror, 0x821E) & 0x1) != 0) {
    answer.lacksFixedFunction = true;
  } else if (major == 3 && minor < 1) {
    return answer;
  } else if (major == 3 && minor == 1) {
    const bool listed = Resolves(mirror, "glGetStringi");
    answer.lacksFixedFunction = !listed || !Lists(IndexedNames(mirror, answer), "GL_ARB_compatibility");
  } else {
    ++answer.maskQueries;
    answer.lacksFixedFunction =
        (QueriedInteger(mirror, GL_CONTEXT_PROFILE_MASK) & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
  }
  if (!answer.lacksFixedFunction) return answer;
  static const struct {
    const char *token;
    uint32_t bit;
  } kTokens[] = {{"GL_ARB_framebuffer_object", 0x02},
                 {"GL_EXT_texture_filter_anisotropic", 0x08},
                 {"GL_ARB_timer_query", 0x10},
                 {"GL_ARB_buffer_storage", 0x20},
                 {"GL_ARB_direct_state_access", 0x40}};
  const std::vector<std::string> names = IndexedNames(mirror, answer);
  for (const auto &t : kTokens)
    if (Lists(names, t.token)) answer.extensionBits |= t.bit;
  return answer;
}

std::optional<std::wstring> SettingsPath(const DriverMirror &mirror) {
  // The stand-in copies at most 259 characters and a NUL into the companion's
  // zero-filled buffer of 260, and answers the length, or 260 when cut.
  wchar_t buffer[260] = {};
  const std::wstring &path = mirror.modulePath;
  const size_t copied = path.size() < 259 ? path.size() : 259;
  path.copy(buffer, copied);
  const uint32_t length = mirror.modulePathAnswer.value_or(
      path.size() < 260 ? static_cast<uint32_t>(path.size()) : 260u);
  if (length == 0 || length >= 260) return std::nullopt;
  size_t dir = 0;
  for (size_t i = length; i > 0; --i) {
    if (buffer[i - 1] == L'\\' || buffer[i - 1] == L'/') {
      dir = i;
      break;
    }
  }
  const wchar_t relative[] = L"Data\\Custom\\Kelvane\\ConfigUserAdvanced\\KVAdvanced.ini";
  const size_t relativeLength = sizeof relative / sizeof relative[0] - 1;
  if (dir == 0 || dir + relativeLength + 1 > 260) return std::nullopt;
  std::wstring settings(buffer, dir);
  settings.append(relative, relativeLength);
  return settings;
}

}  // namespace kvfuzz
