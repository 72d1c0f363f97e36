// Resets the stand-in and the library's process-wide records between tests.
#include "native_fixture.h"

#include <algorithm>

#include "library_records.h"
#include "modern/backend.h"

namespace {

// Built on first use and shared by the static methods, because the sink is a plain function
// pointer with no test object to keep lines in.
std::vector<std::string> &CapturedLines() {
  static std::vector<std::string> lines;
  return lines;
}

}  // namespace

void NativeTest::SetUp() {
  standin::Reset();
  kvtest::ResetLibraryRecords();
  ClearLines();
}

// The text is copied, so a kept line does not depend on the companion's buffer once the call
// returns.
void NativeTest::CaptureLine(const char *line) {
  CapturedLines().emplace_back(line);
  standin::Note(std::string("sink:") + line);
}

const std::vector<std::string> &NativeTest::Lines() { return CapturedLines(); }
void NativeTest::ClearLines() { CapturedLines().clear(); }

// The ASSERT leaves only this function: after a failed initialization the test is marked failed
// but goes on. Settings and GL answers that Initialize should see must be scripted before this
// call.
void NativeTest::InitializeCompanion() {
  KelvaneOpenGL_InitInfo info = {};
  info.size = sizeof info;
  info.version = kAbiVersion;
  info.logFn = &NativeTest::CaptureLine;
  ASSERT_EQ(KelvaneOpenGL_Initialize(&info), 1);
  standin::ClearCalls();
  ClearLines();
}

KelvaneOpenGL_FrameInfo NativeTest::Frame(uint32_t route) {
  KelvaneOpenGL_FrameInfo frame = {};
  frame.size = sizeof frame;
  frame.version = kAbiVersion;
  frame.hostData2 = 1;
  frame.hostData3 = 1;
  frame.route = route;
  return frame;
}

KelvaneOpenGL_BatchInfo NativeTest::Triangle() {
  // Static, because the returned record carries only a pointer to the vertices, and they must
  // outlive this call.
  static const BatchVertex vertices[3] = {};
  KelvaneOpenGL_BatchInfo batch = {};
  batch.size = sizeof batch;
  batch.version = kAbiVersion;
  batch.viewportWidth = 800;
  batch.viewportHeight = 600;
  batch.vertexCount = 3;
  batch.vertexData = vertices;
  return batch;
}

std::vector<std::string> NativeTest::CallsStartingWith(const std::string &prefix) {
  std::vector<std::string> out;
  for (const std::string &call : standin::Calls())
    if (call.compare(0, prefix.size(), prefix) == 0) out.push_back(call);
  return out;
}

size_t NativeTest::CountCalls(const std::string &call) {
  const std::vector<std::string> &calls = standin::Calls();
  return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
}

bool NativeTest::EnsureBackend() {
  kv::ContextRecord *record = kv::EnsureModernBackend();
  if (record == nullptr) return false;
  kv::ReleaseContextRecord(record);
  return true;
}

kv::ContextRecord *NativeTest::RecordOf(uintptr_t context) {
  for (kv::ContextRecord &record : kv::g_contextRecords.records)
    if (record.context.load() == standin::Context(context)) return &record;
  return nullptr;
}
