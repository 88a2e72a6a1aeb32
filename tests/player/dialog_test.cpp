// The playback dialog as a whole: its controls after initialisation, the status panel and
// its refresh, the end of a file, Escape, Enter and the exit.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QProgressBar>
#include <QTableWidget>

#include "platform/qt/dialog_units.h"
#include "player/ui/background_art.h"
#include "player/ui/skin_slider.h"
#include "tests/player/player_fixture.h"
#include "tkl_player/TKL_Player.h"

namespace pelvora_test {
namespace {

using pelvora::kNineRects;
using pelvora::kQuadRects;

// Converts left/top/right/bottom to Qt's position and size. For example, {10, 20, 110, 70} becomes
// 100 by 50 at (10, 20).
QRect Rect(const win::RECT& r) {
  return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// DuRect turns each table entry into the exact geometry the button must have.
TEST_F(PlaybackDialogTest, InitialisationPlacesControlsAndVideoWindows) {
  struct Control {
    int id;
    const char16_t* text;
    int x, y, w, h;
  };
  const Control buttons[] = {
      {1, u"退出录像检索与播放程序", 495, 481, 173, 19},
      {1004, u"打开", 60, 461, 40, 14},
      {1015, u"抓图", 438, 461, 40, 14},
      {5029, u"结束剪辑", 102, 485, 40, 14},
      {5011, u"录像文件另存到", 589, 139, 68, 14},
      {5006, u"最新", 624, 219, 39, 14},
      {1033, u"倒放", 228, 485, 40, 14},
  };
  for (const Control& c : buttons) {
    QPushButton* b = Button(c.id);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text(), QString::fromUtf16(c.text)) << c.id;
    EXPECT_EQ(b->geometry(), platform::DuRect(c.x, c.y, c.w, c.h)) << c.id;
  }
  // The template's twenty, and 导出MP4 (5030), 时间轴回放 (5040) and 倒放 (1033) added beside
  // them.
  EXPECT_EQ(dialog_->findChildren<QPushButton*>().size(), 23);
  // Because button 1 is the default, Enter in a control that does not take it presses button 1, as
  // the Escape/Enter test below relies on.
  EXPECT_TRUE(Button(1)->isDefault());
  EXPECT_EQ(dialog_->size(), QSize(1026, 768));

  // Controls are found by object name, which is their numeric id as text.
  auto* split = dialog_->findChild<QCheckBox*>("5015");
  ASSERT_NE(split, nullptr);
  EXPECT_TRUE(split->isChecked());
  EXPECT_EQ(split->text(), QStringLiteral(u"多画面分割"));
  EXPECT_EQ(Text(1020), "00:00:00");
  EXPECT_EQ(dialog_->findChild<QWidget*>("1019")->geometry(), platform::DuRect(53, 416, 429, 15));

  auto* channels = dialog_->findChild<QComboBox*>("4002");
  // 25 entries: the all-channels item at index 0 and one per channel after it, so index 24 is the
  // last channel.
  ASSERT_EQ(channels->count(), 25);
  EXPECT_EQ(channels->currentText(), QStringLiteral(u"所有通道"));
  EXPECT_EQ(channels->itemText(24), QStringLiteral(u"通道24"));

  QTableWidget* list = dialog_->RecordingList();
  ASSERT_EQ(list->columnCount(), 4);
  const char16_t* titles[] = {u"通道", u"开始时间", u"大小(KB)", u"录像文件路径"};
  const int widths[] = {36, 100, 60, 300};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list->horizontalHeaderItem(i)->text(), QString::fromUtf16(titles[i]));
    EXPECT_EQ(list->columnWidth(i), widths[i]);
  }
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);

  auto* progress = dialog_->findChild<QProgressBar*>("5024");
  EXPECT_EQ(progress->minimum(), 1);
  EXPECT_EQ(progress->maximum(), 100);
  EXPECT_FALSE(progress->isVisible());

  // Quad with pane 0 current: windows 0-3 at the quad table, 4-8 hidden at the nine table.
  EXPECT_EQ(dialog_->Layout(), pelvora::Quad);
  EXPECT_EQ(dialog_->Current(), 0);
  // Ids 4101 to 4109 name the nine video widgets in pane order, and each pane's player is bound to
  // the window handle of the widget with the same index.
  for (int i = 0; i < 9; ++i) {
    QWidget* w = dialog_->findChild<QWidget*>(QString::number(4101 + i));
    ASSERT_EQ(w, dialog_->VideoWidget(i));
    EXPECT_EQ(dialog_->Pane(i).videoWindow(), dialog_->VideoWindowHandle(i));
    if (i < 4) {
      EXPECT_TRUE(w->isVisible()) << i;
      EXPECT_EQ(w->geometry(), Rect(kQuadRects[size_t(i)])) << i;
    } else {
      EXPECT_FALSE(w->isVisible()) << i;
      EXPECT_EQ(w->geometry(), Rect(kNineRects[size_t(i)])) << i;
    }
  }
}

TEST_F(PlaybackDialogTest, OpenButtonPlaysAndFillsTheStatusPanel) {
  // Five seconds at 25 frames per second give the 125 frames checked below.
  const std::string file = MakeRecording("C:\\rec\\one.Mp4", {.seconds = 5});
  OpenThroughButton(file);

  // The scripted prompt service recorded the open request; each filter is a pair of name and
  // pattern.
  const auto records = prompts_.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].fileDialog);
  EXPECT_EQ(records[0].request.title, "请选择MPEG4格式文件");
  ASSERT_EQ(records[0].request.filters.size(), 2u);
  EXPECT_EQ(records[0].request.filters[0].second, "*.mpg;*.mp4;*.264");
  EXPECT_EQ(records[0].request.filters[1].first, "所有文件");

  pelvora::PlayerPane& pane = dialog_->Pane(0);
  ASSERT_TRUE(pane.HasPlayer());
  EXPECT_EQ(pane.state(), pelvora::Playing);
  EXPECT_EQ(pane.path(), file);
  EXPECT_EQ(pane.totalSeconds(), 5);
  // Timer id 1 is the refresh timer, which runs while the current pane plays; 0 means it is
  // stopped.
  EXPECT_EQ(dialog_->TimerId(), 1u);
  EXPECT_EQ(dialog_->SeekSlider()->minimum(), 1);
  EXPECT_EQ(dialog_->SeekSlider()->maximum(), 5);

  EXPECT_EQ(Text(5008), QStringLiteral(u"第1窗口"));
  EXPECT_EQ(Text(5010), QString::fromStdString(file));
  EXPECT_EQ(Text(5021), "1.0");
  EXPECT_EQ(Text(1021), "00:00:05");
  // Total frames are written zero-padded to six digits, so 125 reads 000125.
  EXPECT_EQ(Text(1056), QString::asprintf(
                            "%06d", static_cast<int>(RODIVODOD_FileGetTotalFrame(pane.player()))));
  EXPECT_EQ(Text(1056), "000125");
  // The current frame is written by the timer only.
  EXPECT_EQ(Text(1057), "");
}

TEST_F(PlaybackDialogTest, RefreshTimerUpdatesPlayedTimeFrameAndSlider) {
  OpenThroughButton(MakeRecording("C:\\rec\\tick.Mp4", {.seconds = 6}));
  const int32_t player = dialog_->Pane(0).player();
  ASSERT_GE(player, 0);
  // The real one-second timer: wait for a tick after two seconds of playing.
  ASSERT_TRUE(WaitUntil([&] { return dialog_->SeekSlider()->value() >= 3; }));
  const uint32_t before = RODIVODOD_FileGetPlayedTime(player);
  // Calling the tick handler between two reads of played time brackets the value it must show:
  // milliseconds / 1000 + 1, so 2400 ms gives 3.
  dialog_->OnRefreshTimer();
  const uint32_t after = RODIVODOD_FileGetPlayedTime(player);

  const int shown = dialog_->SeekSlider()->value();
  EXPECT_GE(shown, static_cast<int>(before / 1000 + 1));
  EXPECT_LE(shown, static_cast<int>(after / 1000 + 1));
  // The played-time label comes from the same slider value, shown as hh:mm:ss; this check assumes
  // less than a minute has played.
  EXPECT_EQ(Text(1020), QString::asprintf("00:00:%02d", shown));
  bool ok = false;
  const int frame = Text(1057).toInt(&ok);
  EXPECT_TRUE(ok) << Text(1057).toStdString();
  EXPECT_EQ(Text(1057).size(), 6);
  // After at least two seconds at 25 frames per second, the frame label must read 50 or more.
  EXPECT_GE(frame, 25 * 2);
}

TEST_F(PlaybackDialogTest, PausedPaneKeepsTheLastFrameLabelAndTimerStill) {
  OpenThroughButton(MakeRecording("C:\\rec\\pause.Mp4", {.seconds = 6}));
  // Waits for the first tick so the frame label has a value before pausing.
  ASSERT_TRUE(WaitUntil([&] { return Text(1057) != ""; }));
  // 1001 pauses the current pane, which also stops the refresh timer.
  Click(1001);
  EXPECT_EQ(dialog_->Pane(0).state(), pelvora::Paused);
  EXPECT_EQ(dialog_->TimerId(), 0u);
  const QString frame = Text(1057);
  dialog_->OnRefreshTimer();  // a tick on a paused pane does nothing
  // A manual refresh must also leave the frame label as the paused pane last set it.
  dialog_->RefreshStatusPanel();
  EXPECT_EQ(Text(1057), frame);
  EXPECT_EQ(Text(1021), "00:00:06");
  EXPECT_NE(Text(1020), "00:00:00");
}

TEST_F(PlaybackDialogTest, EndOfFileInTheCurrentPaneStopsTheRefresh) {
  OpenThroughButton(MakeRecording("C:\\rec\\short.Mp4", {.seconds = 1}));
  pelvora::PlayerPane& pane = dialog_->Pane(0);
  ASSERT_TRUE(pane.HasPlayer());
  ASSERT_EQ(dialog_->TimerId(), 1u);
  // The library posts the end of the file to the dialog's window; it is handled here.
  ASSERT_TRUE(WaitUntil([&] { return !pane.HasPlayer(); }));
  // The pane loses its player but keeps the Playing state; only the timer and the slider are
  // reset.
  EXPECT_EQ(pane.state(), pelvora::Playing);
  EXPECT_EQ(dialog_->TimerId(), 0u);
  EXPECT_EQ(dialog_->SeekSlider()->value(), dialog_->SeekSlider()->minimum());
}

TEST_F(PlaybackDialogTest, EndOfFileInAnotherPaneLeavesTimerAndSlider) {
  const std::string longFile = MakeRecording("C:\\rec\\long.Mp4", {.seconds = 20});
  const std::string shortFile = MakeRecording("C:\\rec\\short.Mp4", {.seconds = 1});
  // Clicks pick panes by position in the quad layout: (500, 100) is in pane 1 and (100, 100) in
  // pane 0.
  ClickAt(500, 100);  // pane 1
  ASSERT_EQ(dialog_->Current(), 1);
  OpenThroughButton(shortFile);
  ClickAt(100, 100);  // back to pane 0
  OpenThroughButton(longFile);
  ASSERT_TRUE(dialog_->Pane(0).HasPlayer());
  // Pane 1's one-second file ends while pane 0 is current. That end must neither stop pane 0's
  // timer nor reset the slider that shows its 20-second file.
  ASSERT_TRUE(WaitUntil([&] { return !dialog_->Pane(1).HasPlayer(); }));
  EXPECT_EQ(dialog_->Pane(1).state(), pelvora::Playing);
  EXPECT_TRUE(dialog_->Pane(0).HasPlayer());
  EXPECT_EQ(dialog_->TimerId(), 1u);
  EXPECT_EQ(dialog_->SeekSlider()->maximum(), 20);
}

TEST_F(PlaybackDialogTest, EndOfFileWithAnUnknownHandleIsIgnored) {
  OpenThroughButton(MakeRecording("C:\\rec\\one.Mp4", {.seconds = 10}));
  const int32_t player = dialog_->Pane(0).player();
  // OnPlaybackEnd returns -1 for a handle that no pane owns and changes nothing. It returns 1 when
  // a pane's player matches, and that player is closed.
  EXPECT_EQ(dialog_->OnPlaybackEnd(static_cast<uintptr_t>(-1), 0), -1);
  EXPECT_EQ(dialog_->OnPlaybackEnd(static_cast<uintptr_t>(player + 1000), 0), -1);
  EXPECT_EQ(dialog_->Pane(0).player(), player);
  EXPECT_EQ(dialog_->OnPlaybackEnd(static_cast<uintptr_t>(player), 0), 1);
  EXPECT_FALSE(dialog_->Pane(0).HasPlayer());
}

TEST_F(PlaybackDialogTest, EscapeLeavesTheDialogOpenAndEnterExits) {
  OpenThroughButton(MakeRecording("C:\\rec\\one.Mp4", {.seconds = 10}));
  // Both Escape and close() are ignored: the dialog stays visible and its player keeps running.
  QTest::keyClick(dialog_.get(), Qt::Key_Escape);
  dialog_->close();
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_TRUE(dialog_->Pane(0).HasPlayer());

  // Enter in a control that does not take it (the read-only path edit) is the exit button.
  QWidget* edit = dialog_->findChild<QWidget*>("5010");
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_FALSE(dialog_->isVisible());
  // Exiting ends the dialog with IDCANCEL and closes the pane's player.
  EXPECT_EQ(dialog_->result(), win::IDCANCEL);
  EXPECT_FALSE(dialog_->Pane(0).HasPlayer());
}

TEST_F(PlaybackDialogTest, ExitClosesEveryPlayer) {
  const std::string file = MakeRecording("C:\\rec\\one.Mp4", {.seconds = 10});
  OpenThroughButton(file);
  // (500, 400) lies in pane 3 of the quad layout.
  ClickAt(500, 400);  // pane 3
  OpenThroughButton(file);
  ASSERT_TRUE(dialog_->Pane(0).HasPlayer());
  ASSERT_TRUE(dialog_->Pane(3).HasPlayer());
  const int32_t players[] = {dialog_->Pane(0).player(), dialog_->Pane(3).player()};
  Click(1);
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(dialog_->result(), win::IDCANCEL);
  EXPECT_EQ(dialog_->TimerId(), 0u);
  // Handles released on exit report a total time of 0.
  for (int32_t h : players) EXPECT_EQ(RODIVODOD_FileGetTotalTime(h), 0u) << h;
}

// The painted background is 1024 by 768, and sample pixels tell its regions apart by colour.
TEST(BackgroundArt, CompositionColours) {
  const QImage art = pelvora::PaintBackground();
  ASSERT_EQ(art.size(), QSize(1024, 768));
  const QRgb grey = qRgb(155, 158, 162);
  const QRgb dark = qRgb(102, 102, 102);
  EXPECT_EQ(art.pixel(730, 650), grey);  // open field between the grid and the list
  EXPECT_EQ(art.pixel(15, 16), dark);    // the grid field's corners
  EXPECT_EQ(art.pixel(720, 593), dark);
  EXPECT_NE(art.pixel(14, 16), dark);   // the frame round it
  EXPECT_NE(art.pixel(0, 300), grey);   // the thin border
  EXPECT_NE(art.pixel(880, 20), grey);  // the title plate
  EXPECT_NE(art.pixel(35, 684), grey);  // the badge
}

}  // namespace
}  // namespace pelvora_test
