/*
 * Checks how the recording store builds drive, date-folder, recording-file and snapshot paths, and
 * how its wildcard patterns and name tests accept or reject directory entries.
 */
#include "common/recording_store.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/files.h"

namespace {

TEST(RecordingStore, NamesFollowDriveDateWindowAndStartTime) {
  win::SYSTEMTIME t = platform::MakeLocalTime(2006, 12, 13, 9, 0, 0);
  EXPECT_EQ(common::StoreRoot('C'), "C:\\NexrecFile");
  EXPECT_EQ(common::DateFolder('C', t), "C:\\NexrecFile\\20061213");
  // A file name is the window number as two digits followed by HHMMSS. Window 12 at 09:00:00 gives
  // 12090000.Mp4.
  EXPECT_EQ(common::RecordingFile(common::DateFolder('C', t), 12, t),
            "C:\\NexrecFile\\20061213\\12090000.Mp4");
  win::SYSTEMTIME d = platform::MakeLocalTime(2006, 3, 7, 14, 5, 9);
  // Window 3 is padded to 03, and 14:05:09 becomes 140509.
  EXPECT_EQ(common::RecordingFile(common::DateFolder('D', d), 3, d),
            "D:\\NexrecFile\\20060307\\03140509.Mp4");
  EXPECT_EQ(common::SnapshotFolder('E'), "E:\\NexrecFile\\CapFile\\");
}

TEST(RecordingStore, ReaderPatternsFindAWindowsFilesOnly) {
  // Each ? stands for exactly one character, which fixes the length. The cases below show that
  // matching ignores the case of the extension.
  EXPECT_EQ(common::WindowRecordingsPattern(1), "01??????.mp4");
  EXPECT_EQ(common::WindowRecordingsPrefixPattern(16), "16*.mp4");
  struct Case {
    std::string pattern, name;
    bool matches;
  } cases[] = {
      {common::WindowRecordingsPattern(1), "01090000.Mp4", true},
      {common::WindowRecordingsPattern(1), "10090000.Mp4", false},
      {common::WindowRecordingsPattern(1), "0109000.Mp4", false},
      {common::WindowRecordingsPrefixPattern(1), "01.mp4", true},
      {common::kAllRecordingsPattern, "16235959.MP4", true},
      {common::kDateFolderPattern, "20061213", true},
      {common::kDateFolderPattern, "19991231", false},
      {common::kDateFolderPattern, "2006121", false},
  };
  // The 19991231 row is rejected by kDateFolderPattern here, while IsDateFolderName accepts it
  // below.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " " + c.name);
    EXPECT_EQ(win::MatchPattern(c.pattern, c.name), c.matches);
  }
}

TEST(RecordingStore, NamesOfTheStoreAreRecognisedExactly) {
  struct Case {
    const char* name;
    bool dateFolder, recording;
  } cases[] = {
      {"20061213", true, false},       {"19991231", true, false},  // any year of digits
      {"20061301", false, false},      {"20061200", false, false},
      {"2006121", false, false},       {"2006121a", false, false},
      {"CapFile", false, false},       {"01090000.Mp4", false, true},
      {"16235959.mp4", false, true},   {"01090000.MP4", false, true},
      {"00090000.Mp4", false, false},  // no window 0
      {"17090000.Mp4", false, false},  // no window 17
      {"01240000.Mp4", false, false},  {"01096000.Mp4", false, false},
      {"01090060.Mp4", false, false},  {"0109000.Mp4", false, false},
      {"01090000.Mp4x", false, false}, {"01090000.avi", false, false},
      {"0109000a.Mp4", false, false},
  };
  // Recording names must use windows 1 to 16, hours below 24, and minutes and seconds below 60,
  // all as digits, with an mp4 extension in any case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(common::IsDateFolderName(c.name), c.dateFolder);
    EXPECT_EQ(common::IsRecordingFileName(c.name), c.recording);
  }
}

}  // namespace
