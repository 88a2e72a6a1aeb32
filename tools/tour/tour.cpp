/*
 * Runs the scripted tour end to end against an in-process dvr-sim. It first checks that the
 * prefix's settings point every window at the simulator, starts the simulator, and opens the host
 * window with the control. It then builds the live wall, records and plays the recordings back, in
 * that order, saving a screenshot after the live wall and one after playback. Each stage prints
 * why it failed and returns false, and the && chain stops at the first failure. The host and
 * simulator are torn down either way, and the message boxes the program raised, answered by the
 * scripted prompt service, are printed at the end.
 */
#include "tools/tour/tour.h"

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "control/settings/settings_store.h"
#include "platform/gbk.h"
#include "platform/paths.h"
#include "platform/prefix.h"
#include "platform/prompt.h"
#include "platform/qt/gbk_qt.h"
#include "platform/qt/video_widget.h"
#include "tools/dvr_sim/dvr_sim.h"
#include "tools/telvista_host/host_window.h"
#include "tools/tour/operator_actions.h"

namespace tour {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr int kWindows = 16;
constexpr int kWidth = 1024, kHeight = 700;
// Command ids of the control's context menu.
constexpr int kLayout16 = 32782, kPlayback = 32784;
// Centres of the side panel's list buttons at the control's width: connect all, record all,
// stop all recording.
constexpr int kPanelX = kWidth - 92 + 42;
constexpr QPoint kConnectAll(kPanelX, 45), kRecordAll(kPanelX, 105), kStopAll(kPanelX, 135);

void Step(const char* text) {
  std::printf("tour: %s\n", text);
  std::fflush(stdout);
}

bool Fail(const std::string& why) {
  std::fprintf(stderr, "tour: %s\n", why.c_str());
  return false;
}

// The PNG is rendered from the widget with grab(). create_directories throws, rather than
// returning false, when the directory cannot be made.
bool Save(QWidget* w, const fs::path& file) {
  fs::create_directories(file.parent_path());
  if (!w->grab().save(QString::fromStdString(file.string()), "PNG"))
    return Fail("cannot write " + file.string());
  std::printf("tour: saved %s\n", file.c_str());
  return true;
}

// The tour connects only where dvr-sim serves: window k must point at 127.0.0.1 port
// basePort + k, directly, all with the same password.
bool CheckSettings(const telvista::GlobalConfig& s, int basePort) {
  // With basePort 6000, window 1 must use port 6000 and window 16 port 6015. UseSecu must be 0,
  // and every password must equal window 1's, the only one StartSim gives dvr-sim.
  for (int k = 0; k < kWindows; ++k) {
    const auto& ch = s.Channels[k];
    if (std::string(ch.ServerIP) != "127.0.0.1" || ch.ServerPort != basePort + k ||
        ch.UseSecu != 0 || std::string(ch.ServerPwd) != s.Channels[0].ServerPwd) {
      return Fail("window " + std::to_string(k + 1) + " of " + telvista::SettingsFilePath(s) +
                  " does not point at dvr-sim on 127.0.0.1:" + std::to_string(basePort + k) +
                  "; run the tour on a fresh prefix (TELVISTA_PREFIX)");
    }
  }
  return true;
}

class Tour {
 public:
  explicit Tour(const TourOptions& o) : o_(o) {}

  bool Run() {
    // Selected again here so that LoadSettings reads the tour's prefix.
    platform::Prefix::UsePrefix(o_.prefix);
    telvista::GlobalConfig settings{};
    telvista::LoadSettings(settings);
    if (!CheckSettings(settings, o_.basePort) || !StartSim(settings)) return false;

    Step("opening telvista-host with the control at 1024x700");
    host_ = std::make_unique<telvista_host::HostWindow>("TELVISTA.TelvistaCtrl.1", kWidth, kHeight);
    if (!host_->Error().empty()) return Fail(host_->Error());
    host_->show();
    if (!QTest::qWaitForWindowExposed(host_.get())) return Fail("the host window is not shown");
    control_ = host_->ControlWidget();
    panes_ = PaneWindows(control_, kWindows);
    for (auto* p : panes_)
      if (p == nullptr) return Fail("the control has no 16 pane windows");

    // Short-circuits: recording and playback run only when the stage before them succeeded.
    const bool ok = LiveWall(settings) && Record() && Playback();
    // The host is closed, and so releases its control, then destroyed, all before the simulator
    // stops.
    host_->close();
    host_.reset();
    sim_->Stop();
    for (const auto& r : prompts_.Records())
      std::printf("tour: the program said: %s\n", platform::GbkToUtf8(r.text).c_str());
    Step(ok ? "done" : "stopped");
    return ok;
  }

 private:
  bool StartSim(const telvista::GlobalConfig& settings) {
    dvrsim::DvrSimOptions o;
    // main caps basePort at 65535 - 16 = 65519, so the cast fits and the last port, 65534, is
    // still valid.
    o.basePort = static_cast<uint16_t>(o_.basePort);
    o.channels = kWindows;
    o.password = settings.Channels[0].ServerPwd;
    o.source = dvrsim::PictureSourceFactory(dvrsim::PictureOptions{});
    // The simulator stops on its own 120 s after the recording time.
    o.maxRunTime = seconds(o_.recordSeconds + 120);
    o.log.keepDatagrams = false;
    sim_ = std::make_unique<dvrsim::DvrSim>(o);
    if (!sim_->Start())
      return Fail("dvr-sim cannot serve on 127.0.0.1:" + std::to_string(o_.basePort) + ".." +
                  std::to_string(o_.basePort + kWindows - 1) + " (ports in use?)");
    Step("dvr-sim serves 16 channels on 127.0.0.1");
    return true;
  }

  bool LiveWall(const telvista::GlobalConfig& settings) {
    const QPoint inPanes = panes_[0]->geometry().center();
    // The layout command is used only when the settings do not already show 16 panes.
    if (settings.WindowNumber != kWindows) {
      Step("choosing the 16-pane layout");
      if (!ChooseFromContextMenu(control_, inPanes, kLayout16))
        return Fail("the context menu did not offer the 16-pane layout");
    }
    if (settings.FullShow != 0) DoubleClick(control_, inPanes);

    Step("connect all");
    LeftClick(control_, kConnectAll);
    auto allShow = [&](auto shows) {
      for (auto* p : panes_)
        if (!shows(p)) return false;
      return true;
    };
    // Every pane must first reach picture number 3 within 30 s.
    if (!WaitUntil([&] { return allShow([](auto* p) { return PictureNumber(p) >= 3; }); },
                   seconds(30)))
      return Fail("not every window shows a live picture");
    std::vector<uint64_t> numbers;
    std::vector<std::vector<uint8_t>> pixels;
    for (auto* p : panes_) {
      numbers.push_back(PictureNumber(p));
      pixels.push_back(PicturePixels(p));
    }
    // Then every pane must pass its snapshot by more than 10 with new pixels within 15 s; a pane
    // snapshotted at 3 must reach 14.
    if (!WaitUntil(
            [&] {
              for (int k = 0; k < kWindows; ++k)
                if (!ShowsNewPicture(panes_[k], numbers[k] + 10, pixels[k])) return false;
              return true;
            },
            seconds(15)))
      return Fail("the live pictures do not move");
    Step("16 live pictures");
    return Save(host_->ControlWidget(), o_.shots / "live-wall.png");
  }

  bool Record() {
    std::printf("tour: record all, for %d seconds\n", o_.recordSeconds);
    std::fflush(stdout);
    LeftClick(control_, kRecordAll);
    // Recording time passes as event-loop time, so the control keeps receiving and drawing.
    KeepRunning(seconds(o_.recordSeconds));
    Step("stop all recording");
    LeftClick(control_, kStopAll);
    return true;
  }

  bool Playback() {
    bool played = false;
    // Armed before the menu is used, so that it fires inside the playback dialog's modal loop. If
    // no dialog named "102" appears within 15 s, `played` stays false.
    WhenShown("102", seconds(15), [&](QWidget* dialog) {
      if (dialog == nullptr) return;
      played = DrivePlayback(dialog);
      // Exit is clicked even after a failure, so that the dialog's loop ends and
      // ChooseFromContextMenu returns.
      if (auto* exit = dialog->findChild<QPushButton*>("1")) exit->click();
    });
    Step("recording playback");
    if (!ChooseFromContextMenu(control_, panes_[0]->geometry().center(), kPlayback))
      return Fail("the context menu did not offer playback");
    return played;
  }

  // Inside the playback dialog's modal loop: Newest, the newest recording played in the
  // first pane by a double-click on its row, then the next three in the other panes of the
  // four-pane layout, each chosen with a click in it.
  bool DrivePlayback(QWidget* dialog) {
    auto* newest = dialog->findChild<QPushButton*>("5006");
    auto* list = dialog->findChild<QTableWidget*>("5001");
    if (newest == nullptr || list == nullptr)
      return Fail("the playback dialog lacks its list or its Newest button");
    Step("newest recordings");
    newest->click();
    // Waits for column 3 of row 0, which holds the recording path read below.
    if (!WaitUntil([&] { return list->rowCount() > 0 && list->item(0, 3) != nullptr; }, seconds(5)))
      return Fail("Newest lists no recording");
    // Centres of the four panes, in the dialog's client pixels.
    const QPoint panes[] = {{191, 160}, {544, 160}, {191, 449}, {544, 449}};
    // At most four recordings, one per pane; fewer when Newest lists fewer.
    const int count = std::min(4, list->rowCount());
    for (int i = 0; i < count; ++i) {
      // The dialog's video windows are named 4101 upward; pane i uses 4101 + i.
      auto* video = dialog->findChild<platform::VideoWidget*>(QString::number(4101 + i));
      if (video == nullptr) return Fail("the playback dialog lacks its video windows");
      // The first pane is used without a click; each later one is chosen by clicking its centre.
      if (i > 0) LeftClick(dialog, panes[i]);
      const std::string path = platform::QToGbk(list->item(i, 3)->text());
      std::printf("tour: playing %s\n", platform::GbkToUtf8(path).c_str());
      // The double-click goes to column 0 of row i, in the viewport's coordinates, where the item
      // view receives mouse events.
      DoubleClick(list->viewport(), list->visualItemRect(list->item(i, 0)).center());
      if (!WaitUntil([&] { return video->FramesDrawn() > 0; }, seconds(10)))
        return Fail("the recording does not play");
      if (i == 0) {
        if (auto host = platform::HostPath(path))
          std::printf("tour: recordings are in %s\n", host->parent_path().c_str());
      }
    }
    KeepRunning(seconds(o_.playSeconds));
    return Save(dialog, o_.shots / "playback.png");
  }

  TourOptions o_;
  // Message boxes are answered at once (and shown at the end), so that none waits for a
  // hand that is not there.
  platform::ScriptedPromptService prompts_;
  // Declared after prompts_, so it is built after the service and ends before it.
  platform::ScopedPromptService scope_{&prompts_};
  std::unique_ptr<dvrsim::DvrSim> sim_;
  // Declared after sim_, so on teardown the host goes before the simulator, matching the order in
  // Run.
  std::unique_ptr<telvista_host::HostWindow> host_;
  QWidget* control_ = nullptr;
  std::vector<platform::VideoWidget*> panes_;
};

}  // namespace

// Exit status 0 when every stage succeeded, else 1.
int RunTour(const TourOptions& options) {
  Tour tour(options);
  return tour.Run() ? 0 : 1;
}

}  // namespace tour
