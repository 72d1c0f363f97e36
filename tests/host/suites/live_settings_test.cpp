// The settings file edited while the host runs: the observer picks the change
// up on its own about a second after the last read, without a new
// Initialize. Frames come every 50 ms, as from a slow host; the timing bounds
// are loose on purpose, the point is that the file is read again while running.
#include <windows.h>
#include <GL/gl.h>

#include <string>

#include "badge_test.h"
#include "lifecycle_lines.h"
#include "overlay_lines.h"

namespace kvtest {
namespace {

constexpr DWORD kFramePauseMs = 50;
// The file is read at most once a second; allow for a slow machine.
constexpr DWORD kEarliestMs = 900;
constexpr DWORD kLatestMs = 2500;
constexpr DWORD kGiveUpMs = 3500;

class ObserverLiveSettings : public BadgeTest {
 protected:
  // Frames every 50 ms until `happened` answers true after a frame, or
  // kGiveUpMs pass. Answers the milliseconds from `start` to the beginning of
  // that frame, when the file was read (the frame itself can take a while:
  // the software renderer compiles its code for a new drawing state), or -1
  // when it never happened.
  template <typename Condition>
  long FramesUntil(DWORD start, Condition happened) {
    const KelvaneOpenGL_FrameInfo frame = MakeFrameInfo(1);
    while (GetTickCount() - start < kGiveUpMs) {
      ClearColourBuffer(kClear);
      const DWORD frameStart = GetTickCount();
      kv().OnFrame(&frame);
      if (happened()) return static_cast<long>(frameStart - start);
      Sleep(kFramePauseMs);
    }
    return -1;
  }

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(BadgeTest::SetUp());
    ClearColourBuffer(kClear);
    cleared_ = ReadBackBuffer(kWidth, kHeight);
  }

  bool BadgeOnScreen() const {
    return DescribeBadgeMismatch(cleared_, ReadBackBuffer(kWidth, kHeight), {0, 0}, {&kDiagnosticLook}).empty();
  }

  bool ScreenUntouched() const {
    return DescribeBadgeMismatch(cleared_, ReadBackBuffer(kWidth, kHeight), {0, 0}, {}).empty();
  }

  Image cleared_;
};

TEST_F(ObserverLiveSettings, OverlayTurnedOnAndOffWhileRunning) {
  ASSERT_TRUE(WriteSettingsFile({{"DiagnosticOverlay", "0"}}));
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  const DWORD initialized = GetTickCount();
  ASSERT_TRUE(WriteSettingsFile({{"DiagnosticOverlay", "1"}}));

  const long on = FramesUntil(initialized, [] { return CountLinesEqual(kOverlayEnabledLine) == 1; });
  ASSERT_NE(on, -1) << "the overlay never came on";
  EXPECT_GE(on, static_cast<long>(kEarliestMs)) << "the file was read again too soon";
  EXPECT_LE(on, static_cast<long>(kLatestMs));
  EXPECT_TRUE(BadgeOnScreen()) << "the frame that sent the line draws the badge";

  // The frame that turned the overlay on read the file; the next read is
  // due a second after it.
  const DWORD lastRead = initialized + static_cast<DWORD>(on);
  ASSERT_TRUE(WriteSettingsFile({{"DiagnosticOverlay", "0"}}));
  const long off = FramesUntil(lastRead, [this] { return ScreenUntouched(); });
  ASSERT_NE(off, -1) << "the overlay never went off";
  EXPECT_GE(off, static_cast<long>(kEarliestMs)) << "the file was read again too soon";
  EXPECT_LE(off, static_cast<long>(kLatestMs));
  EXPECT_EQ(CountLinesEqual(kOverlayEnabledLine), 1u);
}

TEST_F(ObserverLiveSettings, HeartbeatTurnedOnWhileRunningCatchesUp) {
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());  // no file: heartbeat off
  const DWORD initialized = GetTickCount();
  RunFrames(70);
  ASSERT_TRUE(WriteSettingsFile({{"DiagnosticHeartbeatFrames", "60"}}));

  const long on = FramesUntil(initialized, [] { return CountLinesStartingWith(kHeartbeatLinePrefix) == 1; });
  ASSERT_NE(on, -1) << "no heartbeat after the file was changed";
  EXPECT_GE(on, static_cast<long>(kEarliestMs));
  EXPECT_LE(on, static_cast<long>(kLatestMs));

  // 70 frames had passed since the last heartbeat (none), more than the new
  // interval, so the first frame that sees it sends one.
  const int32_t frames = QueryStateOrFail().frames;
  EXPECT_EQ(LinesStartingWith(kHeartbeatLinePrefix),
            std::vector<std::string>{"frame heartbeat frames=" + std::to_string(frames) +
                                     " route=1 backend=legacy modernDraws=0 vertices=0 fallbacks=0"});
}

}  // namespace
}  // namespace kvtest
