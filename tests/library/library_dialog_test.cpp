// The recording library, copy and clip in the playback dialog: the list filled, sorted and
// opened through its widget, the clip buttons on a real recording, and the exit guard while
// a copy runs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableWidget>
#include <atomic>
#include <thread>

#include "platform/qt/gbk_qt.h"
#include "player/ui/library_panel.h"
#include "tests/player/player_fixture.h"
#include "tests/support/temp_prefix.h"
#include "tkl_player/TKL_Player.h"

namespace pelvora_test {
namespace {

using namespace std::chrono_literals;
using testing_support::ReadBytes;

class LibraryDialogTest : public PlaybackDialogTest {
 protected:
  QTableWidget* List() const { return dialog_->RecordingList(); }
  QProgressBar* Bar() const { return dialog_->CopyProgress(); }
  void SearchDay(int year, int month, int day) {
    dialog_->findChild<QDateEdit*>("4001")->setDate(QDate(year, month, day));
    Click(4003);
  }
  std::vector<std::string> ShownPaths() const {
    std::vector<std::string> out;
    for (int r = 0; r < List()->rowCount(); ++r) out.push_back(dialog_->ListText(r, 3));
    return out;
  }
  // As a user does it: a click, then the double-click.
  void DoubleClickRowArea(QPoint at) {
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, at);
  }
  void Touch(const std::string& winPath, uintmax_t size) {
    std::filesystem::create_directories(prefix_.Host(winPath).parent_path());
    testing_support::WriteBytes(prefix_.Host(winPath), std::string(size, 'x'));
  }
};

TEST_F(LibraryDialogTest, SearchFillsTheListAndADoubleClickOnARowPlaysIt) {
  const std::string path = "C:\\NexrecFile\\20061213\\05120000.Mp4";
  MakeRecording(path);
  SearchDay(2006, 12, 13);
  ASSERT_EQ(List()->rowCount(), 1);
  EXPECT_EQ(dialog_->ListText(0, 0), "05");
  EXPECT_EQ(dialog_->ListText(0, 1), "12:00:00");
  EXPECT_EQ(dialog_->ListText(0, 3), path);

  // Below the last row: nothing opens and nothing is said.
  const QRect row = List()->visualItemRect(List()->item(0, 3));
  DoubleClickRowArea(QPoint(row.center().x(), row.bottom() + 3 * row.height()));
  EXPECT_FALSE(dialog_->Pane(0).HasPlayer());
  EXPECT_EQ(prompts_.Count(), 0u);

  DoubleClickRowArea(row.center());
  EXPECT_TRUE(dialog_->Pane(0).HasPlayer());
  EXPECT_EQ(dialog_->Pane(0).state(), pelvora::Playing);
  EXPECT_EQ(platform::QToGbk(Text(5010)), path);
  EXPECT_NE(dialog_->TimerId(), 0u);
}

TEST_F(LibraryDialogTest, HeaderClickSortsAndSelectAllFeedsTheDeleteQuestion) {
  const std::vector<std::string> paths = {"C:\\NexrecFile\\20061213\\01080000.mp4",
                                          "C:\\NexrecFile\\20061213\\02100000.mp4",
                                          "C:\\NexrecFile\\20061213\\03090000.mp4"};
  Touch(paths[0], 3 * 1024);
  Touch(paths[1], 100 * 1024);
  Touch(paths[2], 20 * 1024);
  SearchDay(2006, 12, 13);
  ASSERT_EQ(ShownPaths(), paths);

  QHeaderView* header = List()->horizontalHeader();
  auto clickHeader = [&](int column) {
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
  };
  clickHeader(pelvora::kColumnSize);
  EXPECT_EQ(ShownPaths(), (std::vector<std::string>{paths[1], paths[2], paths[0]}));
  clickHeader(pelvora::kColumnStartTime);
  EXPECT_EQ(ShownPaths(), (std::vector<std::string>{paths[1], paths[2], paths[0]}));
  clickHeader(pelvora::kColumnChannel);
  EXPECT_EQ(ShownPaths(), paths);

  Click(4005);
  Click(4004);  // answered No
  auto records = prompts_.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "确实要删除选中的3条记录吗？");
  EXPECT_EQ(ShownPaths(), paths);
  for (const auto& p : paths) EXPECT_TRUE(std::filesystem::exists(prefix_.Host(p)));
  EXPECT_EQ(List()->selectionModel()->selectedRows().size(), 3);
}

// What progress bar 5024 went through: "show", positions, "hide".
class BarWatcher : public QObject {
 public:
  explicit BarWatcher(QProgressBar* bar) : bar_(bar) {
    bar->installEventFilter(this);
    connect(bar, &QProgressBar::valueChanged, this,
            [this](int v) { seen_.push_back(std::to_string(v)); });
  }
  ~BarWatcher() override { bar_->removeEventFilter(this); }
  const std::vector<std::string>& Seen() const { return seen_; }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Show) seen_.push_back("show");
    if (e->type() == QEvent::Hide) seen_.push_back("hide");
    return false;
  }

 private:
  QProgressBar* bar_;
  std::vector<std::string> seen_;
};

// Waits until the current pane's player has carried out a seek to `ms`.
bool SeekAndWait(int32_t player, uint32_t ms) {
  RODIVODOD_FileSetPlayTime(player, ms);
  return WaitUntil([&] { return RODIVODOD_FileGetPlayedTime(player) >= ms; });
}

TEST_F(LibraryDialogTest, ClipButtonsCutBetweenKeyFramesWithTheBarShownAndHidden) {
  const std::string source = "C:\\NexrecFile\\20061213\\05120000.Mp4";
  const std::string target = "C:\\clip.mp4";
  MakeRecording(source, {.seconds = 4});
  OpenThroughButton(source);
  const int32_t player = dialog_->Pane(0).player();
  ASSERT_GE(player, 0);
  RODIVODOD_Pause(player);

  uint32_t start = 0, end = 0;
  ASSERT_TRUE(SeekAndWait(player, 1200));
  RODIVODOD_GetKeyFramePos(player, &start);
  Click(5028);
  ASSERT_TRUE(SeekAndWait(player, 2520));
  RODIVODOD_GetNextKeyFramePos(player, &end);
  ASSERT_LT(start, end);

  BarWatcher bar(Bar());
  prompts_.Clear();
  prompts_.QueueFile(target);
  Click(5029);
  ASSERT_TRUE(WaitUntil([&] { return !dialog_->Job().Busy() && bar.Seen().size() >= 2; }));
  const auto seen = bar.Seen();
  // Shown, moved once per whole block of the two seconds cut, hidden.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), "show");
  EXPECT_EQ(seen.back(), "hide");
  for (size_t i = 2; i + 1 < seen.size(); ++i)
    EXPECT_LT(std::stoi(seen[i - 1]), std::stoi(seen[i]));
  EXPECT_TRUE(Bar()->isHidden());
  const std::string bytes = ReadBytes(prefix_.Host(source));
  EXPECT_TRUE(ReadBytes(prefix_.Host(target)) ==
              bytes.substr(0, 1024) + bytes.substr(start, end - start));
  EXPECT_EQ(dialog_->Library().Clip().Start(), 0u);
  EXPECT_EQ(prompts_.Count(), 1u);  // the save dialog only
}

// Feeds a named pipe that stands in for a recording being copied, so that the copy is
// certainly still running while the test acts: a few bytes at first, one more when the copy
// is cancelled, and the end when Finish() is called.
class PipeSource {
 public:
  PipeSource(const std::filesystem::path& host, const pelvora::FileJob& job) : job_(job) {
    std::filesystem::create_directories(host.parent_path());
    EXPECT_EQ(mkfifo(host.c_str(), 0666), 0);
    // Read and write: opening never waits for the other side.
    fd_ = open(host.c_str(), O_RDWR);
    EXPECT_EQ(write(fd_, "abc", 3), 3);
    thread_ = std::thread([this] {
      bool fedCancel = false;
      const auto deadline = std::chrono::steady_clock::now() + 20s;
      while (!finish_ && std::chrono::steady_clock::now() < deadline) {
        if (!fedCancel && job_.CancelRequested()) fedCancel = write(fd_, "d", 1) == 1;
        std::this_thread::sleep_for(1ms);
      }
      close(fd_);
    });
  }
  ~PipeSource() { Finish(); }
  void Finish() {
    finish_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  const pelvora::FileJob& job_;
  int fd_ = -1;
  std::atomic<bool> finish_{false};
  std::thread thread_;
};

TEST_F(LibraryDialogTest, ExitGuardDuringACopyNoKeepsItYesCancelsAndWaits) {
  prefix_.MapDrive('D', platform::DriveType::Fixed);
  const std::string source = "C:\\NexrecFile\\20061213\\05120000.Mp4";
  // The copy's source is what edit 5010 shows.
  dialog_->findChild<QLineEdit*>("5010")->setText(platform::QFromGbk(source));
  {
    PipeSource pipe(prefix_.Host(source), dialog_->Job());
    prompts_.QueueFile("D:\\kept.mp4");
    Click(5011);
    ASSERT_TRUE(WaitUntil([&] { return Bar()->isVisible(); }));
    prompts_.QueueAnswer(win::IDNO);
    Click(1);
    auto records = prompts_.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].text, "录像文件正在后台拷贝中，是否强制退出？");
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_TRUE(dialog_->Job().Busy());

    pipe.Finish();
    ASSERT_TRUE(WaitUntil([&] { return !dialog_->Job().Busy() && Bar()->isHidden(); }));
    EXPECT_EQ(ReadBytes(prefix_.Host("D:\\kept.mp4")), "abc");
  }
  std::filesystem::remove(prefix_.Host(source));
  {
    PipeSource pipe(prefix_.Host(source), dialog_->Job());
    prompts_.QueueFile("D:\\dropped.mp4");
    Click(5011);
    ASSERT_TRUE(WaitUntil([&] { return Bar()->isVisible(); }));
    ASSERT_TRUE(std::filesystem::exists(prefix_.Host("D:\\dropped.mp4")));
    prompts_.QueueAnswer(win::IDYES);
    Click(1);
    // The worker has ended before the exit goes on, and took its partial target with it.
    EXPECT_FALSE(dialog_->Job().Busy());
    EXPECT_FALSE(std::filesystem::exists(prefix_.Host("D:\\dropped.mp4")));
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(dialog_->result(), win::IDCANCEL);
  }
}

}  // namespace
}  // namespace pelvora_test
