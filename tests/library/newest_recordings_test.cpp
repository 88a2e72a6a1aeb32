#include <gmock/gmock.h>

#include "player/library/recording_search.h"
#include "tests/library/store_fixture.h"

namespace {

using library_test::PathsOf;
using pelvora::NewestRecordings;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class Newest : public library_test::StoreTest {};

TEST_F(Newest, ListsOnlyTheNewestDayMergedAcrossDrivesNewestFirst) {
  TouchAll({
      "C:\\NexrecFile\\20061212\\01235959.mp4",
      "C:\\NexrecFile\\20061213\\01080000.Mp4",
      "C:\\NexrecFile\\20061213\\02100000.mp4",
      "D:\\NexrecFile\\20061213\\03090000.mp4",
      "D:\\NexrecFile\\20061211\\04230000.mp4",
      // Not a recording day: its name does not begin with "2", or it is not a folder.
      "D:\\NexrecFile\\19991231\\05000000.mp4",
      "D:\\NexrecFile\\20991231",
      // The removable drive is never looked at.
      "E:\\NexrecFile\\20070101\\06000000.mp4",
  });
  auto rows = NewestRecordings(0);
  EXPECT_THAT(PathsOf(rows), ElementsAre("C:\\NexrecFile\\20061213\\02100000.mp4",
                                         "D:\\NexrecFile\\20061213\\03090000.mp4",
                                         "C:\\NexrecFile\\20061213\\01080000.Mp4"));
  EXPECT_EQ(rows[0].channel, "02");
  EXPECT_EQ(rows[0].startTime, "10:00:00");
}

TEST_F(Newest, SameDayOnSixDrivesMergesTheFirstFive) {
  for (char d : {'E', 'F', 'G', 'H'}) prefix_.MapDrive(d, platform::DriveType::Fixed);
  // H: holds the latest recording, yet its day finds no slot.
  TouchAll({
      "C:\\NexrecFile\\20061213\\01100000.mp4",
      "D:\\NexrecFile\\20061213\\02110000.mp4",
      "E:\\NexrecFile\\20061213\\03120000.mp4",
      "F:\\NexrecFile\\20061213\\04130000.mp4",
      "G:\\NexrecFile\\20061213\\05140000.mp4",
      "H:\\NexrecFile\\20061213\\06235959.mp4",
  });
  EXPECT_THAT(PathsOf(NewestRecordings(0)), ElementsAre("G:\\NexrecFile\\20061213\\05140000.mp4",
                                                        "F:\\NexrecFile\\20061213\\04130000.mp4",
                                                        "E:\\NexrecFile\\20061213\\03120000.mp4",
                                                        "D:\\NexrecFile\\20061213\\02110000.mp4",
                                                        "C:\\NexrecFile\\20061213\\01100000.mp4"));
}

TEST_F(Newest, ReadsOnlyTheFoldersOfTheNewestDay) {
  for (int day = 1; day <= 7; ++day)
    Touch(pelvora::Format("C:\\NexrecFile\\200701%02d\\01%02d0000.mp4", day, day));
  Touch("D:\\NexrecFile\\20070107\\02000000.mp4");
  pelvora::WalkCounters counters;
  EXPECT_THAT(PathsOf(NewestRecordings(0, &counters)),
              ElementsAre("C:\\NexrecFile\\20070107\\01070000.mp4",
                          "D:\\NexrecFile\\20070107\\02000000.mp4"));
  // The two store roots and the two folders of the 7th; none of the older days.
  EXPECT_EQ(counters.directoriesRead, 4u);
}

TEST_F(Newest, ShowsAtMostTheTwentyFourLatestAndNeverFillsFromOlderDays) {
  // The older day has later start times than every file of the newest day.
  for (int i = 0; i < 10; ++i)
    Touch(pelvora::Format("D:\\NexrecFile\\20061212\\0123%02d00.mp4", i));
  for (int count : {30, 5}) {
    SCOPED_TRACE(count);
    std::filesystem::remove_all(Host("C:\\NexrecFile"));
    std::vector<std::string> expected;
    for (int i = 0; i < count; ++i) {
      // Channels in reverse, so that the order comes from the start time alone.
      std::string path =
          pelvora::Format("C:\\NexrecFile\\20061213\\%02d10%02d00.mp4", 16 - i % 16, i);
      Touch(path);
      expected.insert(expected.begin(), path);
    }
    if (expected.size() > 24) expected.resize(24);
    EXPECT_EQ(PathsOf(NewestRecordings(0)), expected);
  }
}

TEST_F(Newest, ChannelFilterTakesAnyNameBeginningWithTheTwoDigits) {
  TouchAll({
      "C:\\NexrecFile\\20061213\\05120000.mp4",
      "D:\\NexrecFile\\20061213\\05120000.Mp4",
      "C:\\NexrecFile\\20061213\\051300.mp4",
      "C:\\NexrecFile\\20061213\\15140000.mp4",
      // Longer than a recording name: skipped.
      "C:\\NexrecFile\\20061213\\0515000000.mp4",
  });
  auto rows = NewestRecordings(5);
  // Equal start times keep the order found: C: before D:.
  EXPECT_THAT(PathsOf(rows), ElementsAre("C:\\NexrecFile\\20061213\\051300.mp4",
                                         "C:\\NexrecFile\\20061213\\05120000.mp4",
                                         "D:\\NexrecFile\\20061213\\05120000.Mp4"));
}

TEST_F(Newest, NoDayFolderGivesNoRows) {
  MakeFolder("C:\\NexrecFile\\CapFile");
  MakeFolder("D:\\NexrecFile\\1999");
  Touch("D:\\NexrecFile\\20061213");
  EXPECT_THAT(NewestRecordings(0), IsEmpty());
}

}  // namespace
