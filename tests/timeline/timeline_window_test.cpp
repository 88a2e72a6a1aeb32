// The timeline view on the offscreen platform with real recordings whose pictures carry
// their frame numbers: the dialog's button, ticking channels into panes, a click on the
// timeline that brings every pane to the frame at the new time, zoom, pan and days, the
// snapshot of all panes and the export of the marked span.
#include "player/ui/timeline_window.h"

#include <gtest/gtest.h>

#include <QDateEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <filesystem>
#include <fstream>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "platform/qt/video_widget.h"
#include "player/timeline/span_export.h"
#include "player/ui/playback_dialog.h"
#include "player/ui/timeline_panes.h"
#include "player/ui/timeline_view.h"
#include "tests/player/recording_fixture.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_prefix.h"
#include "tests/timeline/coded_media.h"

namespace {

using pelvora::TimelineWindow;
using pelvora_test::WaitUntil;
using timeline_test::ReadNumber;
namespace fs = std::filesystem;

// 10:00 in milliseconds, when the day's first recording begins.
constexpr int64_t kTen = 10 * 3600 * 1000;

// The numbers channel c's recordings carry at clock time t (-1: none).
int Expected(int c, int64_t t) {
  // What each channel's recordings hold: start, the number of the first picture and length in ms,
  // with pictures numbered every 40 ms. Channel 1's two 10 s files act as one run, since its
  // second file starts at 250 = 10,000 / 40.
  struct Made {
    int channel;
    int64_t start;
    int first;
    int64_t length;
  } made[] = {{1, kTen, 0, 20000}, {2, kTen + 3000, 1000, 10000}, {3, kTen + 7000, 5000, 6000}};
  // E.g. channel 2 at kTen + 8,000 gives 1,000 + 5,000 / 40 = 1,125; outside every span the result
  // is -1.
  for (const Made& m : made)
    if (m.channel == c && t >= m.start && t < m.start + m.length)
      return m.first + static_cast<int>((t - m.start) / 40);
  return -1;
}

class TimelineWindowTest : public ::testing::Test {
 protected:
  TimelineWindowTest() {
    // Channel 3's file goes on a mapped fixed drive D, and the day still counts all four files.
    prefix_.MapDrive('D', platform::DriveType::Fixed);
    for (const char* name :
         {"C:\\NexrecFile\\20261212\\01100000.Mp4", "C:\\NexrecFile\\20261212\\01100010.Mp4",
          "C:\\NexrecFile\\20261212\\02100003.Mp4", "D:\\NexrecFile\\20261212\\03100007.Mp4"}) {
      const fs::path host = prefix_.Host(name);
      fs::create_directories(host.parent_path());
      // Each test gets fresh copies of recordings that are built once per process.
      fs::copy_file(Made() / host.filename(), host);
    }
  }

  static const fs::path& Made() {
    // A function-local static builds the coded recordings on first use, in a new directory under
    // /tmp.
    static const fs::path dir = [] {
      char name[] = "/tmp/timeline-window-XXXXXX";
      const fs::path d = mkdtemp(name);
      timeline_test::MakeCodedRecording(d / "01100000.Mp4", 0, 10);
      timeline_test::MakeCodedRecording(d / "01100010.Mp4", 250, 10);
      timeline_test::MakeCodedRecording(d / "02100003.Mp4", 1000, 10);
      timeline_test::MakeCodedRecording(d / "03100007.Mp4", 5000, 6, 50);
      return d;
    }();
    return dir;
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(Made(), ec);
  }

  std::unique_ptr<TimelineWindow> Open(pelvora::LayoutMode layout = pelvora::Quad) {
    auto w =
        std::make_unique<TimelineWindow>(platform::MakeLocalTime(2026, 12, 12), layout, 0, nullptr);
    w->show();
    TimelineWindow* view = w.get();
    // EXPECT rather than ASSERT: a day that never loads fails the test, but the window is still
    // returned.
    EXPECT_TRUE(WaitUntil([view] { return view->DayLoaded(); }));
    return w;
  }

  // Every pane with a channel shows the frame of its channel at the clock; panes without a
  // recording there show their idle picture.
  static bool PanesAtClock(TimelineWindow& w) {
    const int64_t t = w.Transport().NowMs();
    for (int i = 0; i < pelvora::kPaneCount; ++i) {
      const int c = w.Channels()[static_cast<size_t>(i)];
      if (c == 0) continue;
      const auto shown = w.VideoArea().Video(i)->ShownFrame();
      const int want = Expected(c, t);
      // A pane showing nothing counts as -1, so it passes only where Expected finds no recording.
      if ((shown ? ReadNumber(*shown) : -1) != want) return false;
    }
    return true;
  }

  testing_support::TempPrefix prefix_;
  platform::ScriptedPromptService prompts_;
  platform::ScopedPromptService scoped_{&prompts_};
};

TEST_F(TimelineWindowTest, DialogButtonOpensTheViewOfTheDateControlOverTheDialog) {
  pelvora::PlaybackDialog dialog(0);
  dialog.show();
  auto* button = dialog.findChild<QPushButton*>("5040");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), QString::fromUtf16(u"时间轴回放"));
  // It lies inside the dialog and over no other control.
  EXPECT_TRUE(dialog.rect().contains(button->geometry()));
  for (QWidget* other : dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (other != button && other->isVisible()) {
      EXPECT_FALSE(other->geometry().intersects(button->geometry()))
          << other->objectName().toStdString();
    }
  }

  dialog.findChild<QDateEdit*>("4001")->setDate(QDate(2026, 12, 12));
  bool ran = false;
  // The hook gets the new view before it runs; the zero-time timer defers the wait and the accept
  // to the view's own event loop.
  dialog.beforeTimelineRuns = [&](TimelineWindow& view) {
    ran = true;
    EXPECT_EQ(view.ShownDay(), (timeline::Day{2026, 12, 12}));
    EXPECT_EQ(view.VideoArea().Layout(), pelvora::Quad);
    EXPECT_EQ(view.parentWidget(), &dialog);
    QTimer::singleShot(0, &view, [&view] {
      EXPECT_TRUE(WaitUntil([&] { return view.DayLoaded(); }));
      view.accept();
    });
  };
  button->click();
  EXPECT_TRUE(ran);
  EXPECT_EQ(dialog.Layout(), pelvora::Quad);  // the dialog itself is as it was
  EXPECT_EQ(dialog.Pane(0).player(), -1);
}

TEST_F(TimelineWindowTest, TickedChannelsPlayInThePanesInTickedOrder) {
  auto w = Open();
  // Opening ticks the channels that have recordings, as many as the layout shows.
  EXPECT_EQ(w->Transport().Ticked(), (std::vector<int>{1, 2, 3}));
  // Opening puts the clock at the day's first recording, channel 1 at 10:00.
  EXPECT_EQ(w->Transport().NowMs(), kTen);
  // Unticking all three and ticking 3, 1, 2 fills the panes in that order.
  for (int c : {1, 2, 3}) w->OnTickToggled(c);
  for (int c : {3, 1, 2}) w->OnTickToggled(c);
  EXPECT_EQ(w->Channels(), (std::array<int, 9>{3, 1, 2, 0, 0, 0, 0, 0, 0}));
  // At kTen + 8,000, channels 3, 1 and 2 should show 5,025, 200 and 1,125.
  w->OnSeek(kTen + 8000);
  EXPECT_TRUE(WaitUntil([&] { return PanesAtClock(*w); }));

  // A fifth channel needs the nine panes; a tenth is refused.
  w->OnTickToggled(4);
  // Four channels still fit the quad layout; the fifth switches it to nine panes.
  EXPECT_EQ(w->VideoArea().Layout(), pelvora::Quad);
  w->OnTickToggled(5);
  EXPECT_EQ(w->VideoArea().Layout(), pelvora::Nine);
  for (int c : {6, 7, 8, 9}) w->OnTickToggled(c);
  w->OnTickToggled(10);
  EXPECT_EQ(w->Transport().Ticked().size(), 9u);
  ASSERT_EQ(prompts_.Count(), 1u);
  // Channels without a recording show their idle picture ("无录像").
  EXPECT_TRUE(WaitUntil([&] { return PanesAtClock(*w); }));
  // Pane 3 holds channel 4, which has no recording, so it shows no frame.
  EXPECT_EQ(w->VideoArea().Video(3)->ShownFrame(), nullptr);

  // Single shows the selected pane's channel alone.
  w->OnSelectPane(2);
  w->OnLayout(pelvora::Single);
  // Single keeps channel 2 at its pane index 2 and clears the other panes.
  EXPECT_EQ(w->Channels(), (std::array<int, 9>{0, 0, 2, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(WaitUntil([&] { return PanesAtClock(*w); }));
}

TEST_F(TimelineWindowTest, AClickOnTheTimelineBringsEveryPaneToTheFrameAtThatTime) {
  auto w = Open();
  pelvora::TimelineView& view = w->View();
  // Five minutes starting 20 s before 10:00, so 10:00:09 lies inside the view.
  view.SetView(kTen - 20000, 5 * 60 * 1000);
  const int64_t target = kTen + 9000;
  const int x = static_cast<int>(std::lround(view.XOfTime(target)));
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(x, view.RowTop(5) + 3));
  const int64_t now = w->Transport().NowMs();
  EXPECT_NEAR(static_cast<double>(now), static_cast<double>(target), 600.0);  // one pixel
  // The clock takes exactly the time of the clicked pixel, not the requested target.
  EXPECT_EQ(now, view.TimeAtX(x));
  EXPECT_TRUE(WaitUntil([&] { return PanesAtClock(*w); }));

  // Steps and jumps keep every pane on the clock.
  w->OnStepForward();
  EXPECT_TRUE(WaitUntil([&] { return PanesAtClock(*w); }));
  w->OnJump(-10'000);
  EXPECT_TRUE(WaitUntil([&] { return PanesAtClock(*w); }));
  EXPECT_EQ(w->ClockLabel(), pelvora::ClockText(w->Transport().NowMs()));
}

TEST_F(TimelineWindowTest, WheelZoomsAroundThePointerDragPansArrowsChangeTheDay) {
  auto w = Open();
  pelvora::TimelineView& view = w->View();
  // A new view shows the whole 24-hour day.
  EXPECT_EQ(view.ViewSpan(), 24 * 3600 * 1000);
  const QPointF at(view.XOfTime(kTen), view.RowTop(2) + 3);
  // Forty notches of 120 zoom in further than needed, so the span stops at its minimum.
  for (int i = 0; i < 40; ++i) {
    QWheelEvent wheel(at, view.mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
  }
  EXPECT_EQ(view.ViewSpan(), pelvora::TimelineView::kMinSpanMs);
  // Zooming keeps the time under the pointer at 10:00, within 500 ms.
  EXPECT_NEAR(static_cast<double>(view.TimeAtX(at.x())), static_cast<double>(kTen), 500.0);

  // Dragging pans (and does not move the playback time).
  const int64_t before = view.ViewStart(), clock = w->Transport().NowMs();
  const QPoint from(view.width() / 2 + 40, view.RowTop(8));
  QTest::mousePress(&view, Qt::LeftButton, {}, from);
  QTest::mouseMove(&view, from + QPoint(-200, 0));
  QTest::mouseRelease(&view, Qt::LeftButton, {}, from + QPoint(-200, 0));
  // Dragging 200 px left moves the view later, as the content follows the pointer.
  EXPECT_GT(view.ViewStart(), before);
  EXPECT_EQ(w->Transport().NowMs(), clock);

  view.setFocus();
  QTest::keyClick(&view, Qt::Key_Left);
  // Left shows the day before, which has no files; Right returns to 12 December and its four files
  // on both drives.
  EXPECT_EQ(w->ShownDay(), (timeline::Day{2026, 12, 11}));
  EXPECT_TRUE(WaitUntil([&] { return w->DayLoaded(); }));
  EXPECT_TRUE(w->Transport().Index().Files().empty());
  QTest::keyClick(&view, Qt::Key_Right);
  EXPECT_TRUE(WaitUntil([&] { return w->DayLoaded(); }));
  EXPECT_EQ(w->Transport().Index().Files().size(), 4u);
}

TEST_F(TimelineWindowTest, SnapshotSavesEveryShownPaneNamedByTheClock) {
  auto w = Open();
  w->OnSeek(kTen + 8123);
  ASSERT_TRUE(WaitUntil([&] { return PanesAtClock(*w); }));
  w->OnSnapshot();
  ASSERT_EQ(prompts_.Count(), 1u);
  for (int c : {1, 2, 3}) {
    char name[96];
    // The name joins the date, the clock time of kTen + 8,123 and a two-digit channel, e.g.
    // 2026121210000812301.bmp for channel 1.
    std::snprintf(name, sizeof name, "C:\\NexrecFile\\CapFile\\2026121210000812%d%02d.bmp", 3, c);
    const auto host = platform::HostPath(name);
    ASSERT_TRUE(host && fs::exists(*host)) << name;
    // The bitmap is the pane's picture at its native size: its stripes carry the number.
    std::ifstream in(*host, std::ios::binary);
    std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(in)), {});
    // A BMP's file and info headers take 54 bytes; the pixels follow them.
    ASSERT_GT(bmp.size(), 54u);
    platform::VideoFrame frame;
    frame.width = timeline_test::kCodedWidth;
    frame.height = timeline_test::kCodedHeight;
    frame.stride = frame.width * 4;
    frame.pixels.resize(static_cast<size_t>(frame.stride * frame.height));
    // Rows of 3-byte pixels are padded to a multiple of 4 bytes: a width of 10 gives 30 bytes,
    // padded to 32.
    const int rowBytes = (frame.width * 3 + 3) / 4 * 4;
    // BMP rows run bottom-up, so file row height - 1 - y fills frame row y; bytes keep their file
    // order and the fourth byte stays 0.
    for (int y = 0; y < frame.height; ++y)
      for (int x = 0; x < frame.width; ++x)
        for (int k = 0; k < 3; ++k)
          frame.pixels[static_cast<size_t>(y * frame.stride + x * 4 + k)] =
              bmp[54 + static_cast<size_t>((frame.height - 1 - y) * rowBytes + x * 3 + k)];
    EXPECT_EQ(ReadNumber(frame), Expected(c, kTen + 8123)) << c;
  }
}

TEST_F(TimelineWindowTest, ExportWritesOneMp4PerTickedChannelForTheMarkedSpan) {
  auto w = Open();
  w->OnExport();  // no marks yet
  ASSERT_EQ(prompts_.Count(), 1u);
  w->OnSeek(kTen + 4000);
  w->OnMarkStart();
  w->OnSeek(kTen + 12000);
  w->OnMarkEnd();
  // Answers the save dialog that the export opens next.
  prompts_.QueueFile("C:\\out\\incident.mp4");
  fs::create_directories(prefix_.Host("C:\\out"));
  w->OnExport();
  // Export() stays non-null while the export runs in the background.
  ASSERT_NE(w->Export(), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return w->Export() == nullptr; }, std::chrono::seconds(60)));
  const auto records = prompts_.Records();
  // Three prompts by now, the last one carrying the export caption.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2].caption, "导出录像");
  for (int c : {1, 2, 3}) {
    // One file per ticked channel, named from the chosen name plus _CH0 and the channel, each with
    // a .sha256.txt beside it; all three channels have footage between 10:00:04 and 10:00:12.
    const fs::path mp4 = prefix_.Host("C:\\out") / ("incident_CH0" + std::to_string(c) + ".mp4");
    ASSERT_TRUE(fs::exists(mp4)) << mp4;
    EXPECT_TRUE(fs::exists(mp4.string() + ".sha256.txt"));
    // ffprobe decodes the first video stream and prints the count of frames it read.
    const std::string frames = testing_support::RunCommand(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=nb_read_frames -of csv=p=0 '" +
        mp4.string() + "'");
    EXPECT_GT(std::stoi(frames), 0) << c;
  }

  // Pressed again while it runs: asked, and cancelled; what was not finished leaves no file.
  prompts_.QueueFile("C:\\out\\again.mp4");
  w->OnExport();
  ASSERT_NE(w->Export(), nullptr);
  // The queued answer is for the cancel question that the second press asks.
  prompts_.QueueAnswer(win::IDYES);
  w->OnExport();
  ASSERT_TRUE(WaitUntil([&] { return w->Export() == nullptr; }, std::chrono::seconds(60)));
  const auto after = prompts_.Records();
  // Three more records: the file choice, the question and the closing message, which is checked by
  // its prefix.
  ASSERT_EQ(after.size(), 6u);
  EXPECT_EQ(after[4].text, "正在导出MP4文件，是否取消导出？");
  EXPECT_EQ(after[5].text.rfind("导出结束，有通道未能导出：", 0), 0u) << after[5].text;
  size_t written = 0;
  for (const auto& e : fs::directory_iterator(prefix_.Host("C:\\out"))) {
    const std::string name = e.path().filename().string();
    if (name.rfind("again", 0) != 0) continue;
    EXPECT_TRUE(name.ends_with(".mp4") || name.ends_with(".mp4.sha256.txt")) << name;
    written += name.ends_with(".mp4");
  }
  // Channels cut off by the cancel leave no file, so fewer than three .mp4 files carry the new
  // name.
  EXPECT_LT(written, 3u);
}

}  // namespace
