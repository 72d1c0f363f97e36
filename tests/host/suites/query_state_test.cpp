// KelvaneOpenGL_QueryState at the boundary: when it refuses, exactly which
// bytes it writes, the snapshot right after Initialize, and the snapshot that
// accepted frames fill from the current context. Also which frame records
// KelvaneOpenGL_OnFrame accepts.
#include <GL/gl.h>

#include <cstring>
#include <string>
#include <vector>

#include "host_test.h"
#include "lifecycle_lines.h"

#ifndef GL_MAX_TEXTURE_UNITS
// The platform's gl.h stops at OpenGL 1.1, before multitexture, so the name is defined here when
// the header lacks it.
#define GL_MAX_TEXTURE_UNITS 0x84E2
#endif

namespace kvtest {
namespace {

// A record the library must not write to: every byte 0xA5, size as given.
KelvaneOpenGL_State Untouchable(uint32_t size) {
  KelvaneOpenGL_State state;
  // A pattern that is neither zero nor a likely value makes a stray write show, even a write of
  // zeros.
  std::memset(&state, 0xA5, sizeof(state));
  state.size = size;
  return state;
}

class QueryState : public KelvaneTest {};

TEST_F(QueryState, RefusedBeforeInitializeAndAfterShutdown) {
  // The full size is declared, so only the missing initialization can be the reason for the
  // refusal.
  KelvaneOpenGL_State state = Untouchable(sizeof(state));
  const KelvaneOpenGL_State original = state;
  EXPECT_EQ(kv().QueryState(&state), 0);
  EXPECT_EQ(std::memcmp(&state, &original, sizeof(state)), 0);

  InitializeOrFail();
  kv().Shutdown();
  // The same record serves again: the first refusal left it unchanged, so `original` is still what
  // it must equal.
  EXPECT_EQ(kv().QueryState(&state), 0);
  EXPECT_EQ(std::memcmp(&state, &original, sizeof(state)), 0);
}

TEST_F(QueryState, RefusesNullAndShortRecordsWithoutWriting) {
  InitializeOrFail();
  EXPECT_EQ(kv().QueryState(nullptr), 0);
  // 339 is one byte short of the 340 the library fills, so this pins the limit itself and not just
  // clearly short sizes.
  for (uint32_t size : {0u, 20u, 339u}) {
    KelvaneOpenGL_State state = Untouchable(size);
    const KelvaneOpenGL_State original = state;
    EXPECT_EQ(kv().QueryState(&state), 0) << "size " << size;
    EXPECT_EQ(std::memcmp(&state, &original, sizeof(state)), 0) << "size " << size;
  }
  // The whole list is compared, so a refusal that sent a line of its own would fail here.
  EXPECT_EQ(CapturedLines(), (std::vector<std::string>{kInitializedLine, kFallbackNoticeLine}));
}

TEST_F(QueryState, FreshInitializationGivesSizeVersionAndZeros) {
  InitializeOrFail();
  KelvaneOpenGL_State state = Untouchable(sizeof(state));
  ASSERT_EQ(kv().QueryState(&state), 1);

  // Zeroing the whole record first lets the memcmp at the end cover what the named checks leave
  // out, such as the route and the capability mask. The named checks come first because they tell
  // which field is wrong.
  KelvaneOpenGL_State expected;
  std::memset(&expected, 0, sizeof(expected));
  expected.size = kStateSize;
  expected.version = kAbiVersion;
  EXPECT_EQ(state.size, kStateSize);
  EXPECT_EQ(state.version, kAbiVersion);
  // Initialize alone leaves this at 0; it reads 1 once frames have been accepted, as the context
  // test below shows.
  EXPECT_EQ(state.initialized, 0u);
  EXPECT_EQ(state.frames, 0);
  EXPECT_EQ(state.gpuClass, 0u);
  EXPECT_EQ(state.modernActive, 0u);
  EXPECT_EQ(state.modernDraws, 0);
  EXPECT_EQ(state.vertices, 0);
  EXPECT_EQ(state.fallbacks, 0);
  EXPECT_STREQ(state.vendor, "");
  EXPECT_STREQ(state.renderer, "");
  EXPECT_STREQ(state.glVersion, "");
  EXPECT_EQ(std::memcmp(&state, &expected, sizeof(state)), 0) << "some other byte is not zero";
}

TEST_F(QueryState, WritesExactly340BytesOfALargerRecord) {
  InitializeOrFail();
  unsigned char record[400];
  std::memset(record, 0xCD, sizeof(record));
  // The caller declares 400 bytes, yet the library must write its own 340 and report 340 back in
  // `size`. The 60 bytes from 340 to 399 must keep their 0xCD.
  const uint32_t callerSize = sizeof(record);
  std::memcpy(record, &callerSize, sizeof(callerSize));
  ASSERT_EQ(kv().QueryState(reinterpret_cast<KelvaneOpenGL_State *>(record)), 1);

  uint32_t size = 0;
  uint32_t version = 0;
  std::memcpy(&size, record, 4);
  std::memcpy(&version, record + 4, 4);
  EXPECT_EQ(size, 340u);
  EXPECT_EQ(version, kAbiVersion);
  for (size_t i = 340; i < sizeof(record); ++i) {
    ASSERT_EQ(record[i], 0xCD) << "byte " << i << " was written";
  }
}

TEST_F(QueryState, FillsARecordThatEndsAtUnreadableMemory) {
  InitializeOrFail();
  // The record has no spare byte behind it, so touching byte 340 or later would fault instead of
  // passing unnoticed.
  GuardedBytes memory(kStateSize);
  memory.as<KelvaneOpenGL_State>()->size = kStateSize;
  EXPECT_EQ(kv().QueryState(memory.as<KelvaneOpenGL_State>()), 1);
  EXPECT_EQ(memory.as<KelvaneOpenGL_State>()->version, kAbiVersion);
}

class QueryStateGl : public KelvaneGlTest {};

TEST_F(QueryStateGl, AcceptedFramesFillTheSnapshotFromTheCurrentContext) {
  // Asked from the context directly, before the library runs, so that the snapshot is compared
  // with an independent reading.
  GLint maxTexture = 0;
  GLint textureUnits = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &textureUnits);
  const std::string vendor = reinterpret_cast<const char *>(glGetString(GL_VENDOR));
  const std::string renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
  const std::string version = reinterpret_cast<const char *>(glGetString(GL_VERSION));

  InitializeOrFail();
  RunFrames(2, 7);
  const KelvaneOpenGL_State state = QueryStateOrFail();
  EXPECT_EQ(state.size, kStateSize);
  EXPECT_EQ(state.version, kAbiVersion);
  EXPECT_EQ(state.initialized, 1u);
  EXPECT_EQ(state.frames, 2);
  EXPECT_EQ(state.route, 7u);
  // 0 is the value before any frame; which of the other two appears depends on the machine, so
  // both pass.
  EXPECT_TRUE(state.gpuClass == 1 || state.gpuClass == 2) << state.gpuClass;
  EXPECT_EQ(state.maxTextureSize, maxTexture);
  EXPECT_EQ(state.textureUnits, textureUnits);
  // Every context of the test bed has buffer and shader objects.
  EXPECT_EQ(state.capabilityMask & (kCapBufferObjects | kCapShaderObjects),
            kCapBufferObjects | kCapShaderObjects);
  // Seven bits are defined, so anything above 0x7F would be a stray bit.
  EXPECT_EQ(state.capabilityMask & ~0x7Fu, 0u);
  // Frames alone do not activate the modern backend; no batch has been drawn here.
  EXPECT_EQ(state.modernActive, 0u);
  // The text fields cut long strings: a vendor string of 100 characters is expected as its first
  // 95. The renderer keeps 127 and the version 63.
  EXPECT_EQ(std::string(state.vendor), vendor.substr(0, 95));
  EXPECT_EQ(std::string(state.renderer), renderer.substr(0, 127));
  EXPECT_EQ(std::string(state.glVersion), version.substr(0, 63));
}

// Frame records that OnFrame must ignore: no frame counted, no first-frame line.
class FrameRecord : public KelvaneGlTest {};

struct IgnoredFrameCase {
  const char *label;
  uint32_t size;
  uint32_t version;
  uint32_t hostData2;
  uint32_t hostData3;
};

// Each row spoils one field of an otherwise acceptable record, so a row that gets counted points
// at the one check that failed.
const IgnoredFrameCase kIgnoredFrames[] = {
    {"size 0", 0, kAbiVersion, 1, 1},
    {"size 27", 27, kAbiVersion, 1, 1},
    {"version 0x10000", 28, 0x10000u, 1, 1},
    {"version 0x20001", 28, 0x20001u, 1, 1},
    {"hostData2 0", 28, kAbiVersion, 0, 1},
    {"hostData3 0", 28, kAbiVersion, 1, 0},
};

TEST_F(FrameRecord, IgnoresNullShortForeignAndUnmarkedFrames) {
  InitializeOrFail();
  kv().OnFrame(nullptr);
  for (const IgnoredFrameCase &c : kIgnoredFrames) {
    KelvaneOpenGL_FrameInfo frame = MakeFrameInfo(3);
    frame.size = c.size;
    frame.version = c.version;
    frame.hostData2 = c.hostData2;
    frame.hostData3 = c.hostData3;
    kv().OnFrame(&frame);
    // Checked after each record rather than once at the end, so the label names the record that
    // was counted.
    EXPECT_EQ(QueryStateOrFail().frames, 0) << c.label;
  }
  EXPECT_EQ(CountLinesStartingWith(kContextLinePrefix), 0u);

  RunFrames(1, 3);
  const KelvaneOpenGL_State state = QueryStateOrFail();
  EXPECT_EQ(state.frames, 1) << "the first accepted frame is frame 1";
  EXPECT_EQ(CountLinesStartingWith(kContextLinePrefix), 1u);
}

TEST_F(FrameRecord, AcceptsAMinimalRecordAtUnreadableMemoryWhateverHostData01Hold) {
  InitializeOrFail();
  GuardedBytes memory(28);
  // Only 28 bytes exist, whatever is declared. A reader that trusted the larger sizes and went
  // past byte 27 would hit the no-access page.
  for (uint32_t size : {28u, 29u, 0xFFFFFFFFu}) {
    KelvaneOpenGL_FrameInfo *frame = memory.as<KelvaneOpenGL_FrameInfo>();
    *frame = MakeFrameInfo(4);
    frame->size = size;
    // Zero and all ones are both accepted here, whereas a zero in hostData2 or hostData3 makes the
    // frame ignored.
    frame->hostData0 = 0;
    frame->hostData1 = 0xFFFFFFFFu;
    kv().OnFrame(frame);
  }
  EXPECT_EQ(QueryStateOrFail().frames, 3);
}

}  // namespace
}  // namespace kvtest
