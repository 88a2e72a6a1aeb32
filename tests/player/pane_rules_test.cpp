// The pane rules that need no window: speed steps, hit testing of the layouts, snapshot
// file names and the event log folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "player/ui/pane_layout.h"
#include "player/ui/pelvora_log.h"
#include "player/ui/snapshot_name.h"
#include "player/ui/speed_steps.h"
#include "player/ui/status_text.h"
#include "tests/support/temp_prefix.h"

namespace pelvora {
namespace {

// Applies `step` `presses` times from `start` and returns FormatSpeed's label, so each case reads
// as one button pressed again and again.
std::string AfterPresses(float (*step)(float), float start, int presses) {
  float s = start;
  for (int i = 0; i < presses; ++i) s = step(s);
  return FormatSpeed(s);
}

TEST(SpeedSteps, LabelsAfterRepeatedPresses) {
  struct Case {
    const char* name;
    float (*step)(float);
    float start;
    int presses;
    const char* label;
  };
  // Read as a ladder: below 1.0 by tenths down to 0.1, and above it by whole steps to 9.0, then
  // 16, 32 and 64. Both ends hold. Going down from 64 walks the ladder back: 32, 16, 9, then 8.
  const Case cases[] = {
      {"slower x1", SlowerSpeed, 1.0f, 1, "0.9"},
      {"slower x7", SlowerSpeed, 1.0f, 7, "0.3"},
      {"slower x9", SlowerSpeed, 1.0f, 9, "0.1"},
      {"slower x10 stays", SlowerSpeed, 1.0f, 10, "0.1"},
      {"slower x30 stays", SlowerSpeed, 1.0f, 30, "0.1"},
      {"faster x1", FasterSpeed, 1.0f, 1, "2.0"},
      {"faster x8", FasterSpeed, 1.0f, 8, "9.0"},
      {"faster x9: scanning", FasterSpeed, 1.0f, 9, "16.0"},
      {"faster x10", FasterSpeed, 1.0f, 10, "32.0"},
      {"faster x11", FasterSpeed, 1.0f, 11, "64.0"},
      {"faster x14 stays", FasterSpeed, 1.0f, 14, "64.0"},
      {"slower from 64", SlowerSpeed, 64.0f, 1, "32.0"},
      {"slower from 64 x3: every picture again", SlowerSpeed, 64.0f, 3, "9.0"},
      {"slower from 64 x4", SlowerSpeed, 64.0f, 4, "8.0"},
      {"slower from 9", SlowerSpeed, 9.0f, 8, "1.0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AfterPresses(c.step, c.start, c.presses), c.label) << c.name;
}

TEST(SpeedSteps, UpFromBelowOneGoesByTenthsThenWholeSteps) {
  // Down to 0.1 and back up: every tenth is hit on the way, 1.0 then 2.0 after it.
  float s = 1.0f;
  // Nine slower steps bring 1.0 to 0.1. The eleven faster steps then print 0.2 through 1.0 and go
  // on to 3.0.
  for (int i = 0; i < 9; ++i) s = SlowerSpeed(s);
  std::string labels;
  for (int i = 0; i < 11; ++i) {
    s = FasterSpeed(s);
    labels += FormatSpeed(s) + " ";
  }
  EXPECT_EQ(labels, "0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0 2.0 3.0 ");
}

TEST(PaneHitTest, EdgesAndSeamsHitNothing) {
  struct Case {
    LayoutMode layout;
    int x, y;
    int pane;
  };
  // In Quad the panes run 0..3 from left to right and top to bottom. x 367–368 and y 304–305 are
  // seams, and x 15 or 720 and y 16 or 593 lie outside. In Nine, pane 4 is the middle one, with
  // seams at x 249–250 and y 401–402. Single hits no pane here.
  const Case cases[] = {
      {Quad, 100, 100, 0},  {Quad, 500, 100, 1},  {Quad, 100, 400, 2},    {Quad, 500, 400, 3},
      {Quad, 367, 100, -1}, {Quad, 368, 100, -1}, {Quad, 366, 100, 0},    {Quad, 369, 100, 1},
      {Quad, 100, 304, -1}, {Quad, 100, 305, -1}, {Quad, 15, 100, -1},    {Quad, 720, 100, -1},
      {Quad, 100, 16, -1},  {Quad, 100, 593, -1}, {Nine, 100, 100, 0},    {Nine, 400, 300, 4},
      {Nine, 600, 500, 8},  {Nine, 249, 100, -1}, {Nine, 250, 100, -1},   {Nine, 484, 300, -1},
      {Nine, 300, 401, -1}, {Nine, 300, 402, -1}, {Single, 300, 300, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HitTestPane(c.layout, c.x, c.y), c.pane)
        << "layout " << c.layout << " at " << c.x << "," << c.y;
}

TEST(SnapshotName, SuffixComesFromLongPathsOnly) {
  // Paths of 33 and 37 characters get the suffix 00. Those of 38 and 40 characters take their
  // characters at indices 27 and 28, which are 'e' and 'f' in both.
  const win::SYSTEMTIME t = platform::MakeLocalTime(2006, 6, 13, 14, 5, 9, 42);
  const std::string folder = "D:\\NexrecFile\\CapFile\\";
  const std::string p33 = "D:\\NexrecFile\\20060613\\031405.Mp4";
  const std::string p37 = "D:\\NexrecFile\\20060613\\03140509X.Mp4Y";
  const std::string p38 = "D:\\NexrecFile\\20060613\\abcdefgh.Mp4xyz";
  const std::string p40 = "D:\\NexrecFile\\20060613\\abcdefghij.Mp4xyz";
  ASSERT_EQ(p33.size(), 33u);
  ASSERT_EQ(p37.size(), 37u);
  ASSERT_EQ(p38.size(), 38u);
  ASSERT_EQ(p40.size(), 40u);
  EXPECT_EQ(SnapshotFileName(folder, p33, t), folder + "2006061314050904200.bmp");
  EXPECT_EQ(SnapshotFileName(folder, p37, t), folder + "2006061314050904200.bmp");
  EXPECT_EQ(SnapshotFileName(folder, p38, t), folder + "20060613140509042ef.bmp");
  EXPECT_EQ(SnapshotFileName(folder, p40, t), folder + "20060613140509042ef.bmp");
  // Drive index 0 gives C and index 3 gives F.
  EXPECT_EQ(SnapshotFolder(0), "C:\\NexrecFile\\CapFile\\");
  EXPECT_EQ(SnapshotFolder(3), "F:\\NexrecFile\\CapFile\\");
}

TEST(StatusText, ClockFramesAndWindow) {
  EXPECT_EQ(FormatClock(0u), "00:00:00");
  EXPECT_EQ(FormatClock(3u * 3600 + 7 * 60 + 9), "03:07:09");
  // 59999 ms shows as a full minute, so PlayedPosition does not simply truncate to whole seconds.
  EXPECT_EQ(FormatClock(PlayedPosition(59999)), "00:01:00");
  // Frame counts are zero-padded to six digits, and the window label shows index 8 as 9.
  EXPECT_EQ(FormatFrames(1234), "001234");
  EXPECT_EQ(FormatWindowLabel(8), "第9窗口");
}

}  // namespace
}  // namespace pelvora

namespace pelvora {
namespace {

TEST(PelvoraLog, WritesIntoSysLogsOfTheCurrentDirectory) {
  testing_support::TempPrefix prefix;
  platform::SetFakeLocalTime(platform::MakeLocalTime(2007, 1, 2, 8, 5, 9));
  // The working directory is saved and restored so that later tests do not run inside the
  // temporary prefix.
  const auto previous = std::filesystem::current_path();
  for (const char* dir : {"first", "second"}) {
    std::filesystem::create_directories(prefix.Root() / dir);
    std::filesystem::current_path(prefix.Root() / dir);
    // Each call finds SysLogs under the current directory at that moment, so the two entries land
    // in separate folders.
    LogEvent("人工删除了录像文件：%s", dir);
  }
  std::filesystem::current_path(previous);
  // The log file is named by the date, 20070102. Each entry is the time, the formatted message and
  // CRLF.
  EXPECT_EQ(testing_support::ReadBytes(prefix.Root() / "first" / "SysLogs" / "20070102.log"),
            "08:05:09 人工删除了录像文件：first\r\n");
  EXPECT_EQ(testing_support::ReadBytes(prefix.Root() / "second" / "SysLogs" / "20070102.log"),
            "08:05:09 人工删除了录像文件：second\r\n");
}

}  // namespace
}  // namespace pelvora
