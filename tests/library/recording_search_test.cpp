#include "player/library/recording_search.h"

#include <gmock/gmock.h>

#include "tests/library/store_fixture.h"

namespace {

using library_test::PathsOf;
using pelvora::SearchQuery;
using pelvora::SearchRecordings;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class Search : public library_test::StoreTest {
 protected:
  // One day on C: and D: with names that do and do not fit the recording pattern, the
  // same day on the removable E:, and another day on C:.
  void MakeDayStore() {
    TouchAll({
        "C:\\NexrecFile\\20061213\\05120000.Mp4",
        "C:\\NexrecFile\\20061213\\05130000.mp4",
        "C:\\NexrecFile\\20061213\\051200.mp4",
        "C:\\NexrecFile\\20061213\\0512000000.mp4",
        "C:\\NexrecFile\\20061213\\15120000.mp4",
        "C:\\NexrecFile\\20061213\\05140000.avi",
        "C:\\NexrecFile\\20061212\\05120000.mp4",
        "D:\\NexrecFile\\20061213\\05090000.MP4",
        "E:\\NexrecFile\\20061213\\05100000.mp4",
    });
  }
};

TEST_F(Search, DayListsTheChannelPatternOnEveryFixedDriveInDriveThenFolderOrder) {
  MakeDayStore();
  struct Case {
    int channel;
    std::vector<std::string> paths;
  } cases[] = {
      // "05" and exactly six more characters, any letter case of ".mp4".
      {5,
       {"C:\\NexrecFile\\20061213\\05120000.Mp4", "C:\\NexrecFile\\20061213\\05130000.mp4",
        "D:\\NexrecFile\\20061213\\05090000.MP4"}},
      {15, {"C:\\NexrecFile\\20061213\\15120000.mp4"}},
      {7, {}},
      // All channels: every "*.mp4" name, whatever its form.
      {0,
       {"C:\\NexrecFile\\20061213\\051200.mp4", "C:\\NexrecFile\\20061213\\05120000.Mp4",
        "C:\\NexrecFile\\20061213\\0512000000.mp4", "C:\\NexrecFile\\20061213\\05130000.mp4",
        "C:\\NexrecFile\\20061213\\15120000.mp4", "D:\\NexrecFile\\20061213\\05090000.MP4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    EXPECT_EQ(PathsOf(SearchRecordings({2006, 12, 13, c.channel, false})), c.paths);
  }
}

TEST_F(Search, RowShowsChannelStartTimeWholeKilobytesAndPath) {
  // 5 GiB + 1023 bytes: more than the low 32 bits hold.
  Touch("D:\\NexrecFile\\20061213\\12090000.Mp4", (5ull << 30) + 1023);
  Touch("D:\\NexrecFile\\20061213\\12093000.mp4", 2047);
  auto rows = SearchRecordings({2006, 12, 13, 12, false});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (pelvora::RecordingRow{"12", "09:00:00", "5242880",
                                            "D:\\NexrecFile\\20061213\\12090000.Mp4"}));
  EXPECT_EQ(rows[1].sizeKb, "1");
}

TEST_F(Search, MonthListsDaysOneToThirtyOneThatAreFoldersDriveByDrive) {
  TouchAll({
      "D:\\NexrecFile\\20070210\\01000000.mp4",
      "C:\\NexrecFile\\20070210\\02000000.mp4",
      "C:\\NexrecFile\\20070203\\03000000.mp4",
      // A day that no February has: the folder decides, not the calendar.
      "C:\\NexrecFile\\20070231\\04000000.mp4",
      "C:\\NexrecFile\\20070301\\05000000.mp4",
      "C:\\NexrecFile\\20070131\\06000000.mp4",
      // A plain file with a day's name is not a day folder.
      "C:\\NexrecFile\\20070215",
      "E:\\NexrecFile\\20070203\\07000000.mp4",
  });
  pelvora::WalkCounters counters;
  EXPECT_THAT(PathsOf(SearchRecordings({2007, 2, 1, 0, true}, &counters)),
              ElementsAre("C:\\NexrecFile\\20070203\\03000000.mp4",
                          "C:\\NexrecFile\\20070210\\02000000.mp4",
                          "C:\\NexrecFile\\20070231\\04000000.mp4",
                          "D:\\NexrecFile\\20070210\\01000000.mp4"));
  // 31 days tried on each drive, only the four day folders read.
  EXPECT_EQ(counters.attributeProbes, 2u + 62u);
  EXPECT_EQ(counters.directoriesRead, 4u);
  EXPECT_THAT(PathsOf(SearchRecordings({2007, 2, 1, 2, true})),
              ElementsAre("C:\\NexrecFile\\20070210\\02000000.mp4"));
}

TEST_F(Search, DriveWithoutAPlainStoreRootIsSkipped) {
  // D: holds a file where the store root belongs; C: has no store at all.
  Touch("D:\\NexrecFile");
  prefix_.MapDrive('F', platform::DriveType::Fixed);
  Touch("F:\\NexrecFile\\20061213\\01000000.mp4");
  pelvora::WalkCounters counters;
  EXPECT_THAT(PathsOf(SearchRecordings({2006, 12, 13, 0, false}, &counters)),
              ElementsAre("F:\\NexrecFile\\20061213\\01000000.mp4"));
  // Only F:'s day folder was read.
  EXPECT_EQ(counters.directoriesRead, 1u);
  EXPECT_THAT(SearchRecordings({2006, 12, 14, 0, false}), IsEmpty());
}

}  // namespace
