#include "common/recording_store.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/files.h"

namespace {

TEST(RecordingStore, NamesFollowDriveDateWindowAndStartTime) {
  win::SYSTEMTIME t = platform::MakeLocalTime(2006, 12, 13, 9, 0, 0);
  EXPECT_EQ(common::StoreRoot('C'), "C:\\NexrecFile");
  EXPECT_EQ(common::DateFolder('C', t), "C:\\NexrecFile\\20061213");
  EXPECT_EQ(common::RecordingFile(common::DateFolder('C', t), 12, t),
            "C:\\NexrecFile\\20061213\\12090000.Mp4");
  win::SYSTEMTIME d = platform::MakeLocalTime(2006, 3, 7, 14, 5, 9);
  EXPECT_EQ(common::RecordingFile(common::DateFolder('D', d), 3, d),
            "D:\\NexrecFile\\20060307\\03140509.Mp4");
  EXPECT_EQ(common::SnapshotFolder('E'), "E:\\NexrecFile\\CapFile\\");
}

TEST(RecordingStore, ReaderPatternsFindAWindowsFilesOnly) {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " " + c.name);
    EXPECT_EQ(win::MatchPattern(c.pattern, c.name), c.matches);
  }
}

}  // namespace
