// The operator's road from a fresh prefix to a clip, end to end through the real programs
// and modules: telvista-install makes the prefix ready; dvr-sim serves on loopback; in the
// container's window the operator right-clicks pane 3 and connects it, sees moving video,
// records, stops; the recording lies in the store with the stream header first; "录像回放"
// opens the playback dialog, Newest lists the recording, a double-click plays it, a clip
// between two key frames is written and plays in the media library; the event log holds the
// day's lines, byte for byte.
//
// The clock is the settable one, so that the file names and the log's time stamps are known.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include "control/link/link_datagram.h"
#include "control/settings/settings_store.h"
#include "platform/clock.h"
#include "platform/gbk.h"
#include "platform/headless_window.h"
#include "platform/prompt.h"
#include "platform/qt/gbk_qt.h"
#include "platform/qt/video_widget.h"
#include "tests/support/temp_prefix.h"
#include "tkl_player/TKL_PlayerExt.h"
#include "tools/dvr_sim/dvr_sim.h"
#include "tools/telvista_host/host_window.h"
#include "tools/tour/operator_actions.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using testing_support::ReadBytes;
using tour::WaitUntil;

constexpr int kWindow = 3;  // the operator's window, numbered from 1
constexpr int kConnect = 32769, kDisconnect = 32770, kRecord = 32771, kStopRecording = 32772,
              kPlayback = 32784;
constexpr const char* kRecording = "C:\\NexrecFile\\20260307\\03140520.Mp4";
constexpr const char* kClip = "C:\\road-clip.Mp4";
constexpr const char* kLog = "C:\\Windows\\System32\\Brennix\\Telvista\\SysLogs\\20260307.log";

// Stream time of the picture a video window shows, -1 while it shows none.
int64_t PictureTime(const platform::VideoWidget* w) {
  const auto frame = w->ShownFrame();
  return frame ? frame->ptsMs : -1;
}

void AdvanceClockTo(int hour, int minute, int second) {
  platform::SetFakeLocalTime(platform::MakeLocalTime(2026, 3, 7, hour, minute, second));
}

// Sees the progress bar shown and hidden again: the clip writer's start and end.
class BarWatcher : public QObject {
 public:
  explicit BarWatcher(QWidget* bar) : bar_(bar) { bar_->installEventFilter(this); }
  ~BarWatcher() override { bar_->removeEventFilter(this); }
  bool ShownAndHidden() const { return shown_ && hidden_; }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Show) shown_ = true;
    if (e->type() == QEvent::Hide && shown_) hidden_ = true;
    return false;
  }

 private:
  QWidget* bar_;
  bool shown_ = false, hidden_ = false;
};

struct Player {
  int32_t h = RODIVODOD_CreatePlayer(5, 0);
  ~Player() { RODIVODOD_ReleasePlayer(h); }
};

// The key-frame positions of a recording as the media library reports them, found by
// seeking through it five frames at a time. The last frame is left out: a recording stopped
// by hand ends inside it, and the decoder would report the cut.
std::set<uint32_t> KeyFramePositions(const std::string& winPath) {
  std::set<uint32_t> keys;
  platform::HeadlessWindow window(176, 144, false);
  Player p;
  if (RODIVODOD_SetVideoWindow(p.h, &window, 0) != 1 ||
      RODIVODOD_FileOpen(p.h, winPath.c_str()) != 1)
    return keys;
  const uint32_t total = RODIVODOD_FileGetTotalTime(p.h);
  for (uint32_t ms = 0; ms < total; ms += 200) {
    RODIVODOD_FileSetPlayTime(p.h, ms);
    // The played time is that of the frame shown, at most one frame (40 ms) before.
    if (!WaitUntil([&] { return RODIVODOD_FileGetPlayedTime(p.h) + 40 > ms; }, seconds(5))) break;
    uint32_t at = 0, next = 0;
    if (RODIVODOD_GetKeyFramePos(p.h, &at) == 1) keys.insert(at);
    if (RODIVODOD_GetNextKeyFramePos(p.h, &next) == 1) keys.insert(next);
  }
  return keys;
}

class OperatorRoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A real X display when the run has one (the suite runs under xvfb-run).
    if (std::getenv("DISPLAY") != nullptr) qputenv("QT_QPA_PLATFORM", "xcb");
    av_log_set_level(AV_LOG_ERROR);  // no encoder statistics from dvr-sim's pictures
    static int argc = 1;
    static char name[] = "e2e_tests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) new QApplication(argc, argv);
  }

  void SetUp() override {
    AdvanceClockTo(14, 5, 0);
    Install();
    dvrsim::DvrSimOptions o;
    o.basePort = 0;  // a free port of the system's choosing
    o.channels = 1;
    o.password = "579";  // the windows' default password
    o.maxRunTime = seconds(120);
    o.source = dvrsim::PictureSourceFactory(dvrsim::PictureOptions{.width = 176, .height = 144});
    sim = std::make_unique<dvrsim::DvrSim>(o);
    ASSERT_TRUE(sim->Start());
    // Window 3 points at it; every other window at loopback too, never at the default
    // server address.
    telvista::GlobalConfig s{};
    telvista::LoadSettings(s);
    for (auto& ch : s.Channels) std::snprintf(ch.ServerIP, sizeof ch.ServerIP, "127.0.0.1");
    s.Channels[kWindow - 1].ServerPort = sim->ChannelPort(0);
    telvista::SaveSettings(s);
  }

  // telvista-install on the fresh prefix: data folder, modules, registration.
  void Install() {
    QProcess installer;
    installer.start(TELVISTA_INSTALL, {"--prefix", QString::fromStdString(prefix.Root())});
    ASSERT_TRUE(installer.waitForFinished(30000));
    EXPECT_EQ(installer.exitCode(), 0) << installer.readAllStandardError().toStdString();
    EXPECT_TRUE(fs::is_regular_file(prefix.Host("C:\\Windows\\System32\\Telvista.ocx")));
    EXPECT_TRUE(
        fs::is_regular_file(prefix.Host("C:\\Windows\\System32\\Brennix\\Telvista\\Pelvora.dll")));
  }

  // The header dvr-sim sent: the data of its first two header fragments.
  std::string SentHeader() const {
    std::string header;
    for (const auto& d : sim->Log().Datagrams(0)) {
      if (d.type != telvista::MsgHeader || header.size() >= 1024) continue;
      header.append(reinterpret_cast<const char*>(d.bytes.data()) + 8,
                    static_cast<size_t>(d.length));
    }
    return header;
  }

  void Live(QWidget* control, platform::VideoWidget* pane);
  void Playback(QWidget* dialog);

  testing_support::TempPrefix prefix;
  platform::ScriptedPromptService prompts;
  platform::ScopedPromptService scope{&prompts};
  std::unique_ptr<dvrsim::DvrSim> sim;
  std::string recording;  // the recording's bytes, once stopped
};

// Connect, moving video, record, stop: on the control's own window.
void OperatorRoad::Live(QWidget* control, platform::VideoWidget* pane) {
  const QPoint onPane3 = pane->geometry().center();
  AdvanceClockTo(14, 5, 10);
  ASSERT_TRUE(tour::ChooseFromContextMenu(control, onPane3, kConnect));
  ASSERT_TRUE(WaitUntil([&] { return tour::PictureNumber(pane) >= 2; }, seconds(20)))
      << "no picture in pane 3";
  const uint64_t first = tour::PictureNumber(pane);
  const auto pixels = tour::PicturePixels(pane);
  ASSERT_TRUE(WaitUntil([&] { return tour::ShowsNewPicture(pane, first, pixels); }, seconds(10)))
      << "the picture in pane 3 does not move";

  AdvanceClockTo(14, 5, 20);
  const int64_t recordedFrom = PictureTime(pane);
  ASSERT_TRUE(tour::ChooseFromContextMenu(control, onPane3, kRecord));
  const fs::path file = prefix.Host(kRecording);
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(file); }, seconds(5))) << kRecording;
  // Seven seconds of stream, a key frame every second.
  ASSERT_TRUE(WaitUntil([&] { return PictureTime(pane) - recordedFrom >= 7000; }, seconds(20)));
  AdvanceClockTo(14, 5, 26);
  ASSERT_TRUE(tour::ChooseFromContextMenu(control, onPane3, kStopRecording));
  EXPECT_GE(sim->ReceivedCount(0, telvista::MsgHeader), 1) << "no fresh header asked for";

  recording = ReadBytes(file);
  ASSERT_GT(recording.size(), 1024u + 100 * 188);
  EXPECT_TRUE(recording.substr(0, 1024) == SentHeader()) << "the stream header comes first";
  for (size_t at = 1024; at < recording.size(); at += 188)
    ASSERT_EQ(recording[at], 0x47) << "transport packets follow the header, at " << at;
  EXPECT_EQ((recording.size() - 1024) % 188, 0u);
}

// Inside the playback dialog: Newest, double-click, clip.
void OperatorRoad::Playback(QWidget* dialog) {
  auto* list = dialog->findChild<QTableWidget*>("5001");
  auto* video = dialog->findChild<platform::VideoWidget*>("4101");
  auto* bar = dialog->findChild<QProgressBar*>("5024");
  ASSERT_TRUE(list && video && bar);
  dialog->findChild<QPushButton*>("5006")->click();
  ASSERT_EQ(list->rowCount(), 1);
  const std::vector<std::string> row = {"03", "14:05:20", std::to_string(recording.size() / 1024),
                                        kRecording};
  for (int column = 0; column < 4; ++column)
    EXPECT_EQ(platform::QToGbk(list->item(0, column)->text()), row[column]) << column;

  tour::DoubleClick(list->viewport(), list->visualItemRect(list->item(0, 0)).center());
  ASSERT_TRUE(WaitUntil([&] { return tour::PictureNumber(video) >= 2; }, seconds(10)))
      << "the recording does not play";
  EXPECT_EQ(platform::QToGbk(dialog->findChild<QLineEdit*>("5010")->text()), kRecording);
  const uint64_t first = tour::PictureNumber(video);
  const auto pixels = tour::PicturePixels(video);
  ASSERT_TRUE(WaitUntil([&] { return tour::ShowsNewPicture(video, first, pixels); }, seconds(5)));

  // Clip from the key frame before 1.5 s of play to the one after 3.5 s.
  const int64_t start = PictureTime(video);
  auto playedPast = [&](int64_t ms) {
    return WaitUntil([&] { return PictureTime(video) - start >= ms; }, seconds(10));
  };
  ASSERT_TRUE(playedPast(1500));
  dialog->findChild<QPushButton*>("5028")->click();
  ASSERT_TRUE(playedPast(3500));
  BarWatcher watcher(bar);
  prompts.Clear();
  prompts.QueueFile(kClip);
  dialog->findChild<QPushButton*>("5029")->click();
  ASSERT_TRUE(WaitUntil([&] { return watcher.ShownAndHidden(); }, seconds(10)));
  ASSERT_EQ(prompts.Count(), 1u);
  EXPECT_TRUE(prompts.Records()[0].fileDialog);
}

TEST_F(OperatorRoad, ConnectRecordPlayBackAndClipWindowThree) {
  AdvanceClockTo(14, 5, 9);
  auto host = std::make_unique<telvista_host::HostWindow>("TELVISTA.TelvistaCtrl.1", 1024, 700);
  ASSERT_EQ(host->Error(), "");
  host->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
  QWidget* control = host->ControlWidget();
  auto* pane3 = tour::PaneWindows(control, kWindow).back();
  ASSERT_NE(pane3, nullptr);
  ASSERT_TRUE(pane3->isVisible());

  Live(control, pane3);
  if (HasFatalFailure()) return;

  AdvanceClockTo(14, 5, 40);
  bool sawDialog = false;
  QPointer<QTimer> watch = tour::WhenShown("102", seconds(10), [&](QWidget* dialog) {
    if (dialog == nullptr) return;
    sawDialog = true;
    Playback(dialog);
    dialog->findChild<QPushButton*>("1")->click();
  });
  const bool chosen = tour::ChooseFromContextMenu(control, pane3->geometry().center(), kPlayback);
  delete watch.data();  // when the dialog never came
  ASSERT_TRUE(chosen);
  if (!sawDialog) {
    for (const auto& r : prompts.Records()) ADD_FAILURE() << platform::GbkToUtf8(r.text);
    FAIL() << "no playback dialog";
  }
  if (HasFatalFailure()) return;
  EXPECT_EQ(tour::VisibleTopLevel("102"), nullptr);

  // The clip: the recording's header, then its bytes between two of its key frames.
  const std::string clip = ReadBytes(prefix.Host(kClip));
  ASSERT_GT(clip.size(), 1024u);
  EXPECT_TRUE(clip.substr(0, 1024) == recording.substr(0, 1024));
  const std::set<uint32_t> keys = KeyFramePositions(kRecording);
  ASSERT_GE(keys.size(), 4u);
  const std::string body = clip.substr(1024);
  const auto from = std::find_if(keys.begin(), keys.end(), [&](uint32_t k) {
    return k + body.size() <= recording.size() && recording.compare(k, body.size(), body) == 0;
  });
  ASSERT_NE(from, keys.end()) << "the clip does not begin at a key frame";
  EXPECT_GT(*from, 1024u) << "the start point was set";
  EXPECT_TRUE(keys.count(static_cast<uint32_t>(*from + body.size())) == 1)
      << "the clip does not end before a key frame";
  EXPECT_GE(std::distance(keys.find(*from), keys.find(*from + body.size())), 2);

  // It plays to its end in the media library.
  platform::HeadlessWindow window(176, 144, false);
  Player p;
  ASSERT_EQ(RODIVODOD_SetVideoWindow(p.h, &window, 0), 1);
  ASSERT_EQ(RODIVODOD_FileOpen(p.h, kClip), 1);
  ASSERT_EQ(RODIVODOD_FileSetEndNotify(p.h, &window, TKL_WM_FILE_END, 0), 1);
  const uint32_t frames = RODIVODOD_FileGetTotalFrame(p.h);
  EXPECT_GE(frames, 50u);
  RODIVODOD_SetPlaySpeed(p.h, 9.0f);
  TKL_FileSetEveryFrame(p.h, 1);
  ASSERT_EQ(RODIVODOD_Play(p.h), 1);
  const auto ended = window.WaitForMessage(seconds(20));
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->message, static_cast<uint32_t>(TKL_WM_FILE_END));
  EXPECT_EQ(window.FrameCount(), frames);

  // Disconnect, close: the server sees the end, the control saves and stops.
  AdvanceClockTo(14, 6, 0);
  ASSERT_TRUE(tour::ChooseFromContextMenu(control, pane3->geometry().center(), kDisconnect));
  EXPECT_TRUE(
      WaitUntil([&] { return sim->ReceivedCount(0, telvista::MsgDisconnect) >= 1; }, seconds(5)));
  host->close();
  host.reset();
  EXPECT_EQ(sim->ReceivedCount(0, telvista::MsgConnect), 1);

  char received[80];
  std::snprintf(received, sizeof received, "14:05:10 窗口3 收到127.0.0.1:%d 的视频数据\r\n",
                sim->ChannelPort(0));
  const std::string expected = std::string("14:05:09 成功启动数字监控系统\r\n") +
                               "14:05:10 窗口3 连接127.0.0.1\r\n" + received +
                               "14:05:20 窗口3 开始录像\r\n" + "14:05:26 窗口3 停止录像\r\n" +
                               "14:06:00 窗口3 已断开连接\r\n";
  EXPECT_TRUE(ReadBytes(prefix.Host(kLog)) == expected)
      << platform::GbkToUtf8(ReadBytes(prefix.Host(kLog)));
}

}  // namespace
