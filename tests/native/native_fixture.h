// Common ground of the native tests: before each test the stand-in is back
// at its defaults and every process-wide record of the library is as at load;
// a log sink keeps the lines the companion sends.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KelvaneOpenGL.h"
#include "gl/context_records.h"
#include "standin_control.h"

class NativeTest : public ::testing::Test {
 protected:
  void SetUp() override;

 public:
  // The sink handed to KelvaneOpenGL_Initialize. Each line is kept, and also
  // noted in the stand-in's call log as "sink:<line>" so its place among the
  // GL calls shows.
  static void CaptureLine(const char *line);
  static const std::vector<std::string> &Lines();
  static void ClearLines();

  // Initializes with the capturing sink, then empties the call log and lines.
  static void InitializeCompanion();

  // A frame record that the observer accepts.
  static KelvaneOpenGL_FrameInfo Frame(uint32_t route);
  // A batch record that DrawBatch accepts: one triangle, viewport 800 x 600.
  static KelvaneOpenGL_BatchInfo Triangle();

  // The logged calls whose text begins with prefix, in order.
  static std::vector<std::string> CallsStartingWith(const std::string &prefix);
  // The GL calls alone (names beginning with "gl").
  static std::vector<std::string> GlCalls() { return CallsStartingWith("gl"); }
  static size_t CountCalls(const std::string &call);

  // EnsureModernBackend with the record given back at once: true when the
  // backend is ready in the current context.
  static bool EnsureBackend();
  // The record of a context handle (as SetCurrentContext takes it), or null.
  static kv::ContextRecord *RecordOf(uintptr_t context);
};
