// A camera window end to end, for an H.264 camera and an H.265 one with sound: the installed
// control in the container's window, camera-sim (GStreamer's RTSP server) on loopback. The
// operator connects window 2 from the context menu and sees moving video, records; the
// camera is switched off and on again: the window comes back by itself and the recording goes
// on in a new file; "录像回放" lists both recordings by Newest, the newer plays, a clip of it
// is written and plays to its end in the media library.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <cstdlib>
#include <string>

#include "control/settings/ex_settings.h"
#include "control/settings/settings_store.h"
#include "platform/clock.h"
#include "platform/gbk.h"
#include "platform/headless_window.h"
#include "platform/prompt.h"
#include "platform/qt/gbk_qt.h"
#include "platform/qt/video_widget.h"
#include "tests/camera/camera_sim_process.h"
#include "tests/support/temp_prefix.h"
#include "tkl_player/TKL_PlayerExt.h"
#include "tools/telvista_host/host_window.h"
#include "tools/tour/operator_actions.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using testing_support::ReadBytes;
using tour::WaitUntil;

// Window numbers are 1-based here; the camera slot for it is kWindow - 1.
constexpr int kWindow = 2;
// Command identifiers chosen from the pane's context menu.
constexpr int kConnect = 32769, kDisconnect = 32770, kRecord = 32771, kStopRecording = 32772,
              kPlayback = 32784;
// The file names carry the window as 02 and the recording's start time under the fake clock:
// 090010 for 09:00:10 and 090100 for the restart at 09:01:00.
constexpr const char* kFirst = "C:\\NexrecFile\\20260307\\02090010.Mp4";
constexpr const char* kSecond = "C:\\NexrecFile\\20260307\\02090100.Mp4";
constexpr const char* kClip = "C:\\camera-clip.Mp4";
// The day's log inside the prefix, read through prefix.Host; its text is GBK, so messages convert
// it with GbkToUtf8.
constexpr const char* kLog = "C:\\Windows\\System32\\Brennix\\Telvista\\SysLogs\\20260307.log";

// Fixes the fake local time to a set day, so recording names and log timestamps can be checked
// exactly.
void ClockAt(int hour, int minute, int second) {
  platform::SetFakeLocalTime(platform::MakeLocalTime(2026, 3, 7, hour, minute, second));
}

// -1 while no frame has been shown yet.
int64_t PictureTime(const platform::VideoWidget* w) {
  const auto frame = w->ShownFrame();
  return frame ? frame->ptsMs : -1;
}

// Waits for at least two pictures, then for a later picture that ShowsNewPicture accepts against
// the picture number and pixels taken at that point.
bool Moves(platform::VideoWidget* w) {
  if (!WaitUntil([&] { return tour::PictureNumber(w) >= 2; }, seconds(20))) return false;
  const uint64_t first = tour::PictureNumber(w);
  const auto pixels = tour::PicturePixels(w);
  return WaitUntil([&] { return tour::ShowsNewPicture(w, first, pixels); }, seconds(10));
}

// Releases the player when the scope ends, an ASSERT failure included.
struct Player {
  int32_t h = RODIVODOD_CreatePlayer(5, 0);
  ~Player() { RODIVODOD_ReleasePlayer(h); }
};

struct Camera {
  const char* path;
  const char* summary;
};

class CameraRoad : public ::testing::TestWithParam<Camera> {
 protected:
  // One QApplication serves the suite: xcb when DISPLAY is set, Qt's default platform otherwise.
  // argc and argv are static because QApplication keeps referring to them.
  static void SetUpTestSuite() {
    if (std::getenv("DISPLAY") != nullptr) qputenv("QT_QPA_PLATFORM", "xcb");
    av_log_set_level(AV_LOG_QUIET);
    static int argc = 1;
    static char name[] = "camera_e2e_tests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) new QApplication(argc, argv);
  }

  // Installs into the fresh prefix first, so that LoadSettings finds the installed settings. It
  // then points every channel at loopback and gives window 2 the simulator URL with its
  // credentials.
  void SetUp() override {
    ClockAt(9, 0, 0);
    QProcess installer;
    installer.start(TELVISTA_INSTALL, {"--prefix", QString::fromStdString(prefix.Root())});
    ASSERT_TRUE(installer.waitForFinished(30000));
    ASSERT_EQ(installer.exitCode(), 0);
    ASSERT_TRUE(sim.Start(SimArgs())) << sim.Output();
    telvista::GlobalConfig s{};
    telvista::LoadSettings(s);
    for (auto& ch : s.Channels) std::snprintf(ch.ServerIP, sizeof ch.ServerIP, "127.0.0.1");
    telvista::SaveSettings(s);
    telvista::ExSettings ex;
    ex.cameras[kWindow - 1].url = sim.Url(GetParam().path, "admin:secret");
    telvista::SaveExSettings(s, ex);
  }
  // The same credentials serve the camera's restart.
  static std::vector<std::string> SimArgs() { return {"--user", "admin", "--password", "secret"}; }

  testing_support::TempPrefix prefix;
  platform::ScriptedPromptService prompts;
  platform::ScopedPromptService scope{&prompts};
  camera_test::CameraSimProcess sim;
};

TEST_P(CameraRoad, ConnectRecordSurviveARestartPlayBackAndClip) {
  ClockAt(9, 0, 5);
  auto host = std::make_unique<telvista_host::HostWindow>("TELVISTA.TelvistaCtrl.1", 1024, 700);
  ASSERT_EQ(host->Error(), "");
  host->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
  QWidget* control = host->ControlWidget();
  // Clicks and menus go to the pane's centre throughout.
  auto* pane = tour::PaneWindows(control, kWindow).back();
  const QPoint onPane = pane->geometry().center();

  ASSERT_TRUE(tour::ChooseFromContextMenu(control, onPane, kConnect));
  ASSERT_TRUE(Moves(pane)) << "no moving picture in pane 2";
  ClockAt(9, 0, 10);
  ASSERT_TRUE(tour::ChooseFromContextMenu(control, onPane, kRecord));
  // Records at least 4000 ms of stream time before the camera goes away.
  int64_t from = PictureTime(pane);
  ASSERT_TRUE(WaitUntil([&] { return PictureTime(pane) - from >= 4000; }, seconds(20)));

  // The camera is switched off; a minute later it is back on its port.
  sim.Kill();
  // The reconnect message in the log shows the loss was noticed before the camera returns.
  const std::string log = prefix.Host(kLog);
  ASSERT_TRUE(WaitUntil([&] { return ReadBytes(log).find("正在重新连接") != std::string::npos; },
                        seconds(15)));
  // The clock moves before the camera returns, so the recording restarted on reconnect is named
  // 02090100. The restart reuses the port, so the saved URL stays valid.
  ClockAt(9, 1, 0);
  ASSERT_TRUE(sim.Start(SimArgs(), sim.Port())) << sim.Output();
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(prefix.Host(kSecond)); }, seconds(40)))
      << platform::GbkToUtf8(ReadBytes(log));
  ASSERT_TRUE(Moves(pane)) << "the picture does not come back";
  from = PictureTime(pane);
  ASSERT_TRUE(WaitUntil([&] { return PictureTime(pane) - from >= 5000; }, seconds(20)));
  ClockAt(9, 1, 10);
  ASSERT_TRUE(tour::ChooseFromContextMenu(control, onPane, kStopRecording));

  // Playback: Newest lists both recordings of window 2; the newer plays; a clip of it.
  bool sawDialog = false;
  // The callback drives playback dialog 102 and closes it with button 1, which lets the menu
  // choice below return. A null dialog leaves sawDialog false, failing the test.
  QPointer<QTimer> watch = tour::WhenShown("102", seconds(10), [&](QWidget* dialog) {
    if (dialog == nullptr) return;
    sawDialog = true;
    auto* list = dialog->findChild<QTableWidget*>("5001");
    auto* video = dialog->findChild<platform::VideoWidget*>("4101");
    dialog->findChild<QPushButton*>("5006")->click();
    int newer = -1;
    std::set<std::string> paths;
    // Column 3 holds each recording's path and column 0 the window number as two digits.
    for (int row = 0; row < list->rowCount(); ++row) {
      const std::string path = platform::QToGbk(list->item(row, 3)->text());
      paths.insert(path);
      EXPECT_EQ(platform::QToGbk(list->item(row, 0)->text()), "02");
      if (path == kSecond) newer = row;
    }
    EXPECT_EQ(paths, (std::set<std::string>{kFirst, kSecond}));
    if (newer >= 0) {
      // Plays the newer row, then presses 5028 after 1.5 s and 5029 after 3.5 s of play. The file
      // prompt from 5029 is answered with kClip from the queue, and the wait lasts until the clip
      // exists and progress bar 5024 is hidden. These waits are not asserted; the clip's check
      // comes below.
      tour::DoubleClick(list->viewport(), list->visualItemRect(list->item(newer, 0)).center());
      EXPECT_TRUE(Moves(video)) << "the recording does not play";
      const int64_t start = PictureTime(video);
      WaitUntil([&] { return PictureTime(video) - start >= 1500; }, seconds(10));
      dialog->findChild<QPushButton*>("5028")->click();
      WaitUntil([&] { return PictureTime(video) - start >= 3500; }, seconds(10));
      prompts.Clear();
      prompts.QueueFile(kClip);
      dialog->findChild<QPushButton*>("5029")->click();
      WaitUntil([&] { return fs::exists(prefix.Host(kClip)) &&
                             dialog->findChild<QProgressBar*>("5024")->isHidden(); },
                seconds(10));
    }
    dialog->findChild<QPushButton*>("1")->click();
  });
  const bool chosen = tour::ChooseFromContextMenu(control, onPane, kPlayback);
  // The watcher goes once the menu returns, so it cannot fire later; a QPointer already cleared
  // makes this a delete of null.
  delete watch.data();
  ASSERT_TRUE(chosen);
  ASSERT_TRUE(sawDialog);

  // Both recordings and the clip play to their ends in the media library.
  for (const char* file : {kFirst, kSecond, kClip}) {
    SCOPED_TRACE(file);
    // Each file plays headless at 9x with every frame shown. The end message must arrive within 30
    // s, and the shown frames must equal the file's total, at least 25.
    platform::HeadlessWindow window(176, 144, false);
    Player p;
    ASSERT_EQ(RODIVODOD_SetVideoWindow(p.h, &window, 0), 1);
    ASSERT_EQ(RODIVODOD_FileOpen(p.h, file), 1);
    ASSERT_EQ(RODIVODOD_FileSetEndNotify(p.h, &window, TKL_WM_FILE_END, 0), 1);
    const uint32_t frames = RODIVODOD_FileGetTotalFrame(p.h);
    EXPECT_GE(frames, 25u);
    RODIVODOD_SetPlaySpeed(p.h, 9.0f);
    TKL_FileSetEveryFrame(p.h, 1);  // every picture, not only as many as 9x allows
    ASSERT_EQ(RODIVODOD_Play(p.h), 1);
    const auto ended = window.WaitForMessage(seconds(30));
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(window.FrameCount(), frames);
  }

  ASSERT_TRUE(tour::ChooseFromContextMenu(control, onPane, kDisconnect));
  host->close();
  host.reset();
  // Read after the host is gone. The log names the camera with its password masked as admin:***,
  // and the password itself must never appear.
  const std::string text = ReadBytes(log);
  const std::string shown = sim.Url(GetParam().path, "admin:***");
  // Stop and start at the same second, 09:01:00, show the recording moving to a new file on
  // reconnect.
  for (const std::string& line :
       {"09:00:05 窗口2 连接" + shown + "\r\n",
        "窗口2 收到" + shown + " 的视频数据：" + GetParam().summary + "\r\n",
        std::string("09:00:10 窗口2 开始录像\r\n"),
        std::string("窗口2 与摄像机的连接中断（摄像机结束了视频），正在重新连接\r\n"),
        std::string("09:01:00 窗口2 停止录像\r\n09:01:00 窗口2 开始录像\r\n"),
        std::string("09:01:10 窗口2 停止录像\r\n"), std::string("窗口2 已断开连接\r\n")})
    EXPECT_NE(text.find(line), std::string::npos) << platform::GbkToUtf8(line) << "\n"
                                                  << platform::GbkToUtf8(text);
  EXPECT_EQ(text.find("secret"), std::string::npos);
}

// Test names are the path without its leading slash: h264 and h265aac.
INSTANTIATE_TEST_SUITE_P(Cameras, CameraRoad,
                         ::testing::Values(Camera{"/h264", "H.264 352x288 25帧/秒，无声音"},
                                           Camera{"/h265aac",
                                                  "H.265 352x288 25帧/秒，AAC声音 16000Hz"}),
                         [](const auto& info) { return std::string(info.param.path + 1); });

}  // namespace
