/*
 * Checks RecordingLibrary's column sorting and row deletion against a store that StoreTest lays
 * out in a temporary prefix. Each test fills the list with Search or Newest, acts on row indices,
 * and reads the result back through PathsOf, the scripted prompt records and the day's log file.
 * The deletion tests pin the local clock, so every log line carries a known stamp and lands in a
 * known day's log. Prompt answers are queued before the call that asks.
 */
#include "player/library/recording_library.h"

#include <gmock/gmock.h>

#include "platform/clock.h"
#include "tests/library/store_fixture.h"

namespace {

using library_test::PathsOf;
using pelvora::RecordingLibrary;
using pelvora::SearchQuery;
using ::testing::ElementsAre;

// One day's list over every channel (channel 0), not a month list.
constexpr SearchQuery kDay{2006, 12, 13, 0, false};

class ListSort : public library_test::StoreTest {};

TEST_F(ListSort, EachColumnSortsOneWayAndAgainGivesTheSameOrder) {
  // Names give channel, then start time: a is channel 03 at 12:00:00, b is 11 at 08:00:00, c is 02
  // at 15:00:00 and d is 10 at 09:00:00. Start time newest first and channel ascending therefore
  // give the same order c, a, d, b.
  const std::string a = "C:\\NexrecFile\\20061213\\03120000.mp4";  // 3 KB
  const std::string b = "C:\\NexrecFile\\20061213\\11080000.mp4";  // 20 KB
  const std::string c = "D:\\NexrecFile\\20061213\\02150000.mp4";  // 20 KB
  const std::string d = "D:\\NexrecFile\\20061213\\10090000.mp4";  // 100 KB
  Touch(a, 3 * 1024);
  Touch(b, 20 * 1024);
  // 21480 bytes is still 20 whole kilobytes, so b and c tie on size and must keep their search
  // order b, c.
  Touch(c, 20 * 1024 + 1000);
  Touch(d, 100 * 1024);
  struct Case {
    int column;
    std::vector<std::string> order;
  } cases[] = {
      // Size: by value, not text ("100" < "20" < "3" as text); equal sizes keep their order.
      {pelvora::kColumnSize, {d, b, c, a}},
      {pelvora::kColumnStartTime, {c, a, d, b}},
      {pelvora::kColumnChannel, {c, a, d, b}},
      {pelvora::kColumnPath, {a, b, c, d}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.column);
    RecordingLibrary list;
    list.Search(kDay);
    // A second SortBy on the same column must give the same order, not the reverse.
    for (int click = 0; click < 2; ++click) {
      list.SortBy(k.column);
      EXPECT_EQ(list.SortColumn(), k.column);
      EXPECT_EQ(PathsOf(list.Rows()), k.order);
    }
  }
}

// The start times are 08:00, 07:00 and 09:00 on days 01, 02 and 02. Sorting newest first by time
// of day alone puts day 02's 07:00 file last.
TEST_F(ListSort, StartTimeSortIgnoresTheDayOfAMonthList) {
  TouchAll({"C:\\NexrecFile\\20061201\\01080000.mp4", "C:\\NexrecFile\\20061202\\01070000.mp4",
            "C:\\NexrecFile\\20061202\\01090000.mp4"});
  RecordingLibrary list;
  list.Search({2006, 12, 1, 0, true});
  list.SortBy(pelvora::kColumnStartTime);
  EXPECT_THAT(PathsOf(list.Rows()), ElementsAre("C:\\NexrecFile\\20061202\\01090000.mp4",
                                                "C:\\NexrecFile\\20061201\\01080000.mp4",
                                                "C:\\NexrecFile\\20061202\\01070000.mp4"));
}

class ListDelete : public library_test::StoreTest {
 protected:
  void SetUp() override {
    // Pins the clock, so each log line starts with 09:30:05 and goes to the 20061214 log.
    platform::SetFakeLocalTime(platform::MakeLocalTime(2006, 12, 14, 9, 30, 5));
    // Channels 01 to 05 with start times 08, 07, 10, 09 and 06 o'clock; search lists them by
    // drive, then by name.
    TouchAll(paths_);
  }
  bool Exists(const std::string& p) const { return std::filesystem::exists(Host(p)); }

  const std::vector<std::string> paths_ = {
      "C:\\NexrecFile\\20061213\\01080000.mp4", "C:\\NexrecFile\\20061213\\02070000.mp4",
      "C:\\NexrecFile\\20061213\\03100000.mp4", "D:\\NexrecFile\\20061213\\04090000.mp4",
      "D:\\NexrecFile\\20061213\\05060000.mp4"};
};

TEST_F(ListDelete, OneRowGoesWithoutAQuestionAndIsLoggedByHand) {
  RecordingLibrary list;
  list.Newest(0);
  auto before = PathsOf(list.Rows());
  // Newest first, D:'s 09:00 file comes second, so row 1 is paths_[3].
  ASSERT_EQ(before[1], paths_[3]);
  list.DeleteSelected({1}, kDay, nullptr);
  EXPECT_EQ(prompts_.Count(), 0u);
  EXPECT_FALSE(Exists(paths_[3]));
  // Only that row goes; the list is not searched again.
  before.erase(before.begin() + 1);
  EXPECT_EQ(PathsOf(list.Rows()), before);
  EXPECT_EQ(LogOf("20061214"),
            "09:30:05 人工删除了录像文件：D:\\NexrecFile\\20061213\\04090000.mp4\r\n");
}

TEST_F(ListDelete, SeveralRowsAskWithTheCountThenTheListIsRebuiltBySearch) {
  RecordingLibrary list;
  list.Newest(0);  // newest first: 03100000, 04090000, 01080000, 02070000, 05060000
  // The rebuilt list is Search's, and shows a file that appeared meanwhile.
  Touch("D:\\NexrecFile\\20061213\\06080000.mp4");
  prompts_.QueueAnswer(win::IDYES);
  // The indices arrive unsorted, yet the log shows the deletions in row order 0, 2, 4. The rebuilt
  // list then follows Search's drive-then-name order, not Newest's.
  list.DeleteSelected({4, 0, 2}, kDay, nullptr);

  auto records = prompts_.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "确实要删除选中的3条记录吗？");
  EXPECT_EQ(records[0].caption, "确认提示");
  EXPECT_EQ(records[0].type, win::MB_YESNO | win::MB_ICONQUESTION);
  EXPECT_EQ(LogOf("20061214"),
            "09:30:05 用户删除了录像文件：C:\\NexrecFile\\20061213\\03100000.mp4\r\n"
            "09:30:05 用户删除了录像文件：C:\\NexrecFile\\20061213\\01080000.mp4\r\n"
            "09:30:05 用户删除了录像文件：D:\\NexrecFile\\20061213\\05060000.mp4\r\n");
  EXPECT_THAT(PathsOf(list.Rows()), ElementsAre("C:\\NexrecFile\\20061213\\02070000.mp4",
                                                "D:\\NexrecFile\\20061213\\04090000.mp4",
                                                "D:\\NexrecFile\\20061213\\06080000.mp4"));
}

TEST_F(ListDelete, SeveralRowsWithNoDeleteNothing) {
  RecordingLibrary list;
  list.Search(kDay);
  list.DeleteSelected({0, 1}, kDay, nullptr);  // the scripted answer is No
  EXPECT_EQ(prompts_.Count(), 1u);
  for (const auto& p : paths_) EXPECT_TRUE(Exists(p)) << p;
  EXPECT_EQ(PathsOf(list.Rows()), paths_);
  EXPECT_EQ(LogOf("20061214"), "");
}

TEST_F(ListDelete, AFileThatCannotGoKeepsItsRow) {
  // A folder with a recording's name is listed but cannot be deleted as a file.
  MakeFolder("C:\\NexrecFile\\20061213\\01990000.mp4");
  RecordingLibrary list;
  list.Search(kDay);
  ASSERT_EQ(list.Rows().size(), 6u);
  // By name, 01990000 sorts right after 01080000 in C:'s day folder.
  ASSERT_EQ(list.Rows()[1].path, "C:\\NexrecFile\\20061213\\01990000.mp4");

  list.DeleteSelected({1}, kDay, nullptr);
  auto records = prompts_.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "删除文件时出错\n\n请检查文件是否存在或者是否正在被使用");
  EXPECT_EQ(records[0].caption, "信息提示");
  EXPECT_EQ(records[0].type, win::MB_OK | win::MB_ICONERROR);
  EXPECT_EQ(list.Rows().size(), 6u);

  // Among several, it is passed over in silence and comes back with the Search.
  prompts_.Clear();
  prompts_.QueueAnswer(win::IDYES);
  // Row 0 goes and row 1 fails without a word, so the confirmation is the only prompt. After the
  // Search, the folder is row 0 of five.
  list.DeleteSelected({0, 1}, kDay, nullptr);
  EXPECT_EQ(prompts_.Count(), 1u);
  EXPECT_EQ(list.Rows()[0].path, "C:\\NexrecFile\\20061213\\01990000.mp4");
  EXPECT_EQ(list.Rows().size(), 5u);
}

TEST_F(ListDelete, NothingSelectedShowsTheMessageAndDeletesNothing) {
  RecordingLibrary list;
  list.Search(kDay);
  list.DeleteSelected({}, kDay, nullptr);
  auto records = prompts_.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "没有录像被选择，请首先选择一个录像文件!");
  EXPECT_EQ(records[0].caption, "信息提示");
  EXPECT_EQ(records[0].type, win::MB_OK | win::MB_ICONWARNING);
  // Nothing was deleted, so all five rows remain.
  EXPECT_EQ(list.Rows().size(), paths_.size());
}

}  // namespace
