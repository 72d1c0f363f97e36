// The settings file edited while the host runs: the observer picks the change
// up on its own about a second after the last read, without a new
// Initialize. Frames come every 50 ms, as from a slow host. What is checked
// is which frame first shows the change, by the time it began: the change
// must not show before a second has passed since the last read, and no frame
// that began well after that second may miss it. Judging by frames rather
// than by the time the change shows keeps the test steady on a loaded
// machine, where one frame of the software renderer can take long.
#include <windows.h>
#include <GL/gl.h>

#include <string>

#include "badge_test.h"
#include "settings_file.h"
#include "lifecycle_lines.h"
#include "overlay_lines.h"

namespace kvtest {
namespace {

constexpr long kRefreshMs = 1000;
// Time between a frame's start and the library's own look at the clock in
// it, and the same inside the frame that read the file last.
constexpr long kSlackMs = 250;
constexpr DWORD kFramePauseMs = 50;
constexpr DWORD kGiveUpMs = 6000;

// Starts of the first frame that showed the change and of the frame before
// it, in milliseconds from the last read; -1 for none.
struct Sighting {
  long before = -1;
  long at = -1;
};

void ExpectReadAboutASecondLater(const Sighting &s) {
  ASSERT_NE(s.at, -1) << "the change never showed";
  EXPECT_GE(s.at, kRefreshMs - kSlackMs) << "the file was read again too soon";
  EXPECT_LE(s.before, kRefreshMs + kSlackMs) << "a frame that began after the read was due missed the change";
}

class ObserverLiveSettings : public BadgeTest {
 protected:
  // Frames every 50 ms, each over a cleared window, until `happened`
  // answers true after one, or kGiveUpMs pass.
  template <typename Condition>
  Sighting FramesUntil(DWORD lastRead, Condition happened) {
    const KelvaneOpenGL_FrameInfo frame = MakeFrameInfo(1);
    Sighting s;
    while (GetTickCount() - lastRead < kGiveUpMs) {
      ClearColourBuffer(kClear);
      const long frameStart = static_cast<long>(GetTickCount() - lastRead);
      kv().OnFrame(&frame);
      if (happened()) {
        s.at = frameStart;
        return s;
      }
      s.before = frameStart;
      Sleep(kFramePauseMs);
    }
    return s;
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
  const DWORD initialized = GetTickCount();  // Initialize read the file
  ASSERT_TRUE(WriteSettingsFile({{"DiagnosticOverlay", "1"}}));

  const Sighting on = FramesUntil(initialized, [] { return CountLinesEqual(kOverlayEnabledLine) == 1; });
  ASSERT_NO_FATAL_FAILURE(ExpectReadAboutASecondLater(on));
  EXPECT_TRUE(BadgeOnScreen()) << "the frame that sent the line draws the badge";

  // The frame that turned the overlay on read the file.
  const DWORD lastRead = initialized + static_cast<DWORD>(on.at);
  ASSERT_TRUE(WriteSettingsFile({{"DiagnosticOverlay", "0"}}));
  const Sighting off = FramesUntil(lastRead, [this] { return ScreenUntouched(); });
  ASSERT_NO_FATAL_FAILURE(ExpectReadAboutASecondLater(off));
  EXPECT_EQ(CountLinesEqual(kOverlayEnabledLine), 1u);
}

TEST_F(ObserverLiveSettings, HeartbeatTurnedOnWhileRunningCatchesUp) {
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());  // no file: heartbeat off
  const DWORD initialized = GetTickCount();
  RunFrames(70);
  ASSERT_TRUE(WriteSettingsFile({{"DiagnosticHeartbeatFrames", "60"}}));

  const Sighting on = FramesUntil(initialized, [] { return CountLinesStartingWith(kHeartbeatLinePrefix) == 1; });
  ASSERT_NO_FATAL_FAILURE(ExpectReadAboutASecondLater(on));

  // 70 frames had passed since the last heartbeat (none), more than the new
  // interval, so the first frame that sees it sends one.
  const int32_t frames = QueryStateOrFail().frames;
  EXPECT_EQ(LinesStartingWith(kHeartbeatLinePrefix),
            std::vector<std::string>{"frame heartbeat frames=" + std::to_string(frames) +
                                     " route=1 backend=legacy modernDraws=0 vertices=0 fallbacks=0"});
}

// An editor that holds the file exclusively while it saves: a re-read in that
// time gets the profile reader's defaults (the badge goes), and such a read
// must not stand. The file is held for longer than the few seconds after a
// write in which any read is repeated anyway; once it is released, the next
// refresh reads it again and the badge comes back, although the file's size
// and time are those of the read that failed.
TEST_F(ObserverLiveSettings, FileHeldExclusivelyDuringAReadIsReadAgainOnceReleased) {
  ASSERT_TRUE(WriteSettingsFile({{"DiagnosticOverlay", "1"}}));
  ASSERT_NO_FATAL_FAILURE(InitializeOrFail());
  const KelvaneOpenGL_FrameInfo frame = MakeFrameInfo(1);
  ClearColourBuffer(kClear);
  kv().OnFrame(&frame);
  ASSERT_TRUE(BadgeOnScreen());

  ASSERT_TRUE(WriteSettingsFile({{"DiagnosticOverlay", "1"}, {"CapabilityLog", "1"}}));
  const DWORD written = GetTickCount();
  HANDLE held = CreateFileW(SettingsFilePath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE)
      << "cannot hold the settings file, error " << GetLastError();
  const Sighting gone = FramesUntil(written, [this] { return ScreenUntouched(); });
  EXPECT_NE(gone.at, -1) << "a read while the file was held did not give the defaults";
  while (GetTickCount() - written < 4000) {  // past the few seconds after a write
    ClearColourBuffer(kClear);
    kv().OnFrame(&frame);
    Sleep(kFramePauseMs);
  }
  CloseHandle(held);

  const DWORD released = GetTickCount();
  const Sighting back = FramesUntil(released, [this] { return BadgeOnScreen(); });
  ASSERT_NE(back.at, -1) << "the file's own values never came back after it was released";
  EXPECT_LE(back.before, kRefreshMs + kSlackMs) << "a frame well after the release missed the file";
}

}  // namespace
}  // namespace kvtest
