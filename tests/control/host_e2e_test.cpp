// End to end on a real X display (the test run's Xvfb): the container's window finds the
// control by its ProgID in a fresh prefix where it was installed and registered, the 16
// windows point at dvr-sim on 127.0.0.1, connect all shows moving pictures in all 16 panes,
// record all leaves 16 growing recordings, and closing the window saves the settings and
// ends every worker. Set TELVISTA_SCREENSHOT to a PNG path to keep a picture of the wall.
#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "control/link/link_datagram.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/qt/video_widget.h"
#include "tests/control/control_fixture.h"
#include "tools/dvr_sim/dvr_sim.h"
#include "tools/telvista_host/host_window.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using control_test::WaitFor;
namespace fs = std::filesystem;

constexpr int kWindows = 16;

class HostEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::getenv("DISPLAY") != nullptr) qputenv("QT_QPA_PLATFORM", "xcb");
    av_log_set_level(AV_LOG_ERROR);  // no encoder statistics from dvr-sim's sources
  }

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (xvfb-run)";
    control_test::EnsureApplication();
    dvrsim::DvrSimOptions o;
    o.basePort = 0;
    o.channels = kWindows;
    o.password = "579";  // the windows' default password
    o.maxRunTime = std::chrono::seconds(180);
    o.source = dvrsim::PictureSourceFactory(dvrsim::PictureOptions{});
    o.log.keepDatagrams = false;
    sim = std::make_unique<dvrsim::DvrSim>(o);
    ASSERT_TRUE(sim->Start());
    Install();
  }

  // What telvista-install does: DataFolder, the module in the system folder, registration,
  // and a settings file whose 16 windows point at dvr-sim.
  void Install() {
    ASSERT_TRUE(win::CreateDirectoryA("C:\\Windows\\System32\\Brennix"));
    control_test::WriteSettings([&](telvista::GlobalConfig& s) {
      s.WindowNumber = kWindows;
      s.TotalChannel = kWindows;
      for (int k = 0; k < kWindows; ++k) {
        std::snprintf(s.Channels[k].ServerIP, sizeof s.Channels[k].ServerIP, "127.0.0.1");
        s.Channels[k].ServerPort = sim->ChannelPort(k);
      }
    });
    control_test::InstallControlModule(prefix, TELVISTA_OCX);
  }

  std::vector<platform::VideoWidget*> Panes(QWidget* control) {
    std::vector<platform::VideoWidget*> panes;
    for (int k = 0; k < kWindows; ++k)
      panes.push_back(control->findChild<platform::VideoWidget*>(QString::number(5101 + k)));
    return panes;
  }

  // The recordings of today, by host path.
  std::vector<fs::path> Recordings() {
    win::SYSTEMTIME t;
    win::GetLocalTime(&t);
    char folder[64];
    std::snprintf(folder, sizeof folder, "C:\\NexrecFile\\%04d%02d%02d\\*.Mp4", t.wYear, t.wMonth,
                  t.wDay);
    std::vector<fs::path> out;
    for (const auto& f : win::FindFiles(folder))
      out.push_back(prefix.Host(std::string(folder, std::strlen(folder) - 5) + f.name));
    return out;
  }

  testing_support::TempPrefix prefix;
  platform::ScriptedPromptService prompts;
  platform::ScopedPromptService scope{&prompts};
  std::unique_ptr<dvrsim::DvrSim> sim;
};

TEST_F(HostEndToEnd, SixteenLiveWindowsRecordAndClose) {
  auto host = std::make_unique<telvista_host::HostWindow>("TELVISTA.TelvistaCtrl.1", 1024, 700);
  ASSERT_EQ(host->Error(), "");
  host->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
  QWidget* control = host->ControlWidget();
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->size(), QSize(1024, 700));
  auto panes = Panes(control);
  for (auto* p : panes) ASSERT_NE(p, nullptr);

  // Connect all (the side panel's first button).
  const QPoint connectAll(1024 - 92 + 42, 45);
  QTest::mouseClick(control, Qt::LeftButton, {}, connectAll);
  auto sequence = [](platform::VideoWidget* p) {
    auto f = p->ShownFrame();
    return f ? f->sequence : 0;
  };
  ASSERT_TRUE(WaitFor(
      [&] {
        for (auto* p : panes)
          if (sequence(p) < 3) return false;
        return true;
      },
      30000));
  // Moving pictures: each pane shows a later picture with other pixels.
  std::vector<uint64_t> seq;
  std::vector<std::vector<uint8_t>> pixels;
  for (auto* p : panes) {
    seq.push_back(sequence(p));
    pixels.push_back(p->ShownFrame()->pixels);
  }
  EXPECT_TRUE(WaitFor(
      [&] {
        for (int k = 0; k < kWindows; ++k) {
          auto f = panes[k]->ShownFrame();
          if (f->sequence < seq[k] + 10 || f->pixels == pixels[k]) return false;
        }
        return true;
      },
      15000));
  for (auto* p : panes) EXPECT_GT(p->FramesDrawn(), 0u);
  if (const char* shot = std::getenv("TELVISTA_SCREENSHOT")) {
    QTest::qWait(500);
    EXPECT_TRUE(host->grab().save(QString::fromLocal8Bit(shot)));
  }

  // Record all: 16 recordings that grow.
  QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(1024 - 92 + 42, 105));
  ASSERT_TRUE(WaitFor([&] { return Recordings().size() == kWindows; }));
  std::vector<uintmax_t> sizes;
  for (const auto& f : Recordings()) sizes.push_back(fs::file_size(f));
  EXPECT_TRUE(WaitFor([&] {
    auto files = Recordings();
    for (int k = 0; k < kWindows; ++k)
      if (fs::file_size(files[k]) <= sizes[k] + 1024) return false;
    return true;
  }));
  for (int k = 0; k < kWindows; ++k) {
    char prefixName[8];
    std::snprintf(prefixName, sizeof prefixName, "%02d", k + 1);
    EXPECT_EQ(Recordings()[k].filename().string().substr(0, 2), prefixName);
  }

  // Select window 6, then close: the settings are saved and every worker has ended.
  const QPoint pane6 = panes[5]->geometry().center();
  QTest::mouseClick(control, Qt::LeftButton, {}, pane6);
  host->close();
  EXPECT_EQ(host->Control(), nullptr);
  const auto saved = control_test::ReadSettings();
  EXPECT_EQ(saved.WindowSelected, 5);
  EXPECT_EQ(saved.WindowNumber, 16);
  for (int k = 0; k < kWindows; ++k) {
    EXPECT_TRUE(WaitFor([&] { return sim->ReceivedCount(k, telvista::MsgDisconnect) == 1; })) << k;
    EXPECT_FALSE(sim->SessionActive(k)) << k;
  }
  // The recordings are closed: they no longer grow.
  sizes.clear();
  for (const auto& f : Recordings()) sizes.push_back(fs::file_size(f));
  QTest::qWait(300);
  for (int k = 0; k < kWindows; ++k) EXPECT_EQ(fs::file_size(Recordings()[k]), sizes[k]);
  host.reset();
}

}  // namespace
