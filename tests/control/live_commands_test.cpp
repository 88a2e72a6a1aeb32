// The commands that reach DVR servers: dvr-sim serves the test picture on loopback and
// the control's links decode it with the media library.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "control/link/link_datagram.h"
#include "control/module/command_ids.h"
#include "control/module/pane_window.h"
#include "tests/control/control_fixture.h"
#include "tools/dvr_sim/dvr_sim.h"

namespace {

using control_test::ControlFixture;
using control_test::ModalWatcher;
using control_test::WaitFor;
using telvista::CTelvistaCtrl;

class LiveTest : public ::testing::Test, public ControlFixture {
 protected:
  // dvr-sim with `channels` channels on ports the system chooses, and a control whose
  // windows point at them; `edit` changes the settings further.
  CTelvistaCtrl& Start(int channels,
                       const std::function<void(telvista::GlobalConfig&)>& edit = {}) {
    dvrsim::DvrSimOptions o;
    o.basePort = 0;
    o.channels = channels;
    o.password = "579";  // the windows' default password
    o.maxRunTime = std::chrono::seconds(120);
    dvrsim::PictureOptions picture;
    picture.width = 176;
    picture.height = 144;
    o.source = dvrsim::PictureSourceFactory(picture);
    o.log.keepDatagrams = false;
    sim = std::make_unique<dvrsim::DvrSim>(o);
    if (!sim->Start()) ADD_FAILURE() << "dvr-sim does not start";
    return Create(1024, 700, [&](telvista::GlobalConfig& s) {
      for (int k = 0; k < channels; ++k) {
        std::snprintf(s.Channels[k].ServerIP, sizeof s.Channels[k].ServerIP, "127.0.0.1");
        s.Channels[k].ServerPort = sim->ChannelPort(k);
      }
      if (edit) edit(s);
    });
  }

  QPoint ButtonCentre(int b) {
    const auto& k = Ctrl().Button(b);
    return QPoint((k.left + k.right) / 2, (k.top + k.bottom) / 2);
  }
  void Press(QPoint p) { QTest::mousePress(&Ctrl(), Qt::LeftButton, {}, p); }
  void Release(QPoint p) { QTest::mouseRelease(&Ctrl(), Qt::LeftButton, {}, p); }
  void ClickButton(int b) {
    Press(ButtonCentre(b));
    Release(ButtonCentre(b));
  }
  telvista::PaneWindow* Pane(int i) {
    return static_cast<telvista::PaneWindow*>(Ctrl().PaneWidget(i));
  }
  // The sequence number of the picture pane i shows, 0 while idle.
  uint64_t Shown(telvista::PaneWindow* pane) {
    auto f = pane->ShownFrame();
    return f ? f->sequence : 0;
  }

  std::unique_ptr<dvrsim::DvrSim> sim;
};

TEST_F(LiveTest, CameraCodesOnPressAndReleaseAndTheHeartbeatReachTheServer) {
  CTelvistaCtrl& c = Start(1);
  c.OnCommand(telvista::ID_CONNECT);
  ASSERT_TRUE(WaitFor([&] { return c.Link(0).Running == 1 && sim->SessionActive(0); }));

  Press(ButtonCentre(7));  // up arrow
  Release(ButtonCentre(7));
  Press(ButtonCentre(7));
  Release(QPoint(c.SidePanel().left + 5, 200));  // released outside every button
  for (int i = 0; i < 3; ++i) ClickButton(9);    // the centre dot sends on release only
  Press(ButtonCentre(14));                       // zoom +
  Release(ButtonCentre(15));                     // released on zoom -
  const std::vector<std::string> expected = {"0301", "0302", "0301", "0501",
                                             "0502", "0501", "0801", "0902"};
  EXPECT_TRUE(WaitFor([&] { return sim->Commands(0).size() >= expected.size(); }));
  EXPECT_EQ(sim->Commands(0), expected);
  EXPECT_EQ(c.AutoToggle(), 1);

  // The 60-second timer: one heartbeat from the running link.
  const int before = sim->ReceivedCount(0, telvista::MsgHeartbeat);
  c.HousekeepingTimer();
  EXPECT_TRUE(WaitFor([&] { return sim->ReceivedCount(0, telvista::MsgHeartbeat) == before + 1; }));
}

TEST_F(LiveTest, ListButtonsActOnTheLayoutAndOnTotalChannel) {
  CTelvistaCtrl& c = Start(16, [](auto& s) {
    s.WindowNumber = 9;
    s.TotalChannel = 3;
  });
  ClickButton(0);  // connect all: the 9 windows of the layout
  ASSERT_TRUE(WaitFor([&] {
    for (int k = 0; k < 9; ++k)
      if (!sim->SessionActive(k) || c.Link(k).Running == 0) return false;
    return true;
  }));
  for (int k = 9; k < 16; ++k) {
    EXPECT_EQ(c.Link(k).WorkerActive, 0) << k;
    EXPECT_FALSE(sim->SessionActive(k)) << k;
  }
  // Record all: the first TotalChannel windows, whatever the layout.
  ASSERT_TRUE(WaitFor([&] { return c.Link(0).Streaming == 1; }));
  ClickButton(2);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(c.Link(k).IsRecording(), k < 3) << k;
  ClickButton(3);
  for (int k = 0; k < 9; ++k) EXPECT_FALSE(c.Link(k).IsRecording()) << k;
  // Disconnect all: every link.
  ClickButton(1);
  EXPECT_TRUE(WaitFor([&] {
    for (int k = 0; k < 16; ++k)
      if (c.Link(k).WorkerActive != 0) return false;
    return true;
  }));
}

// WindowNumber 999 in the file: connect all connects 16 windows, and the wall shows the 16
// panes they draw into.
TEST_F(LiveTest, WindowNumberAboveSixteenConnectsAndShowsSixteenWindows) {
  CTelvistaCtrl& c = Start(16, [](auto& s) { s.WindowNumber = 999; });
  ClickButton(0);
  ASSERT_TRUE(WaitFor([&] {
    for (int k = 0; k < 16; ++k)
      if (c.Link(k).Running == 0 || Shown(Pane(k)) == 0) return false;
    return true;
  }));
  for (int k = 0; k < 16; ++k) {
    const QRect g = Pane(k)->geometry();
    EXPECT_GT(g.width(), 100) << k;
    EXPECT_GT(g.height(), 100) << k;
    EXPECT_TRUE(QRect(QPoint(0, 0), c.size()).contains(g)) << k;
  }
  ClickButton(1);
  EXPECT_TRUE(WaitFor([&] {
    for (int k = 0; k < 16; ++k)
      if (c.Link(k).WorkerActive != 0) return false;
    return true;
  }));
}

TEST_F(LiveTest, ConnectActsOnTheSelectedWindowEvenWhenItIsNotShown) {
  CTelvistaCtrl& c = Start(5, [](auto& s) { s.WindowNumber = 16; });
  const auto& r = c.Settings().PaneRects[4];
  QTest::mouseClick(&c, Qt::LeftButton, {}, QPoint(r.left + 5, r.top + 5));
  c.OnCommand(telvista::ID_LAYOUT_1);
  c.OnCommand(telvista::ID_CONNECT);
  EXPECT_TRUE(WaitFor([&] { return sim->SessionActive(4); }));
  EXPECT_EQ(c.Link(0).WorkerActive, 0);
  c.OnCommand(telvista::ID_DISCONNECT);
  EXPECT_TRUE(WaitFor([&] { return c.Link(4).WorkerActive == 0; }));
}

TEST_F(LiveTest, FullScreenTakesThePictureAndGivesItBack) {
  CTelvistaCtrl& c = Start(1);
  c.OnCommand(telvista::ID_CONNECT);
  telvista::PaneWindow* pane = Pane(0);
  ASSERT_TRUE(WaitFor([&] { return Shown(pane) > 0; }));
  QRect popupGeometry;
  uint64_t paneWhileOpen = 0, popupFrames = 0;
  ModalWatcher watcher([&](QWidget* popup) {
    auto* video = popup->findChild<telvista::PaneWindow*>();
    if (video == nullptr) return;
    WaitFor([&] { return Shown(video) > 0; });
    paneWhileOpen = Shown(pane);
    WaitFor([&] { return Shown(video) > 5; }, 3000);
    popupFrames = Shown(video);
    popupGeometry = popup->geometry();
    // The pane got nothing more while the popup had the picture.
    EXPECT_EQ(Shown(pane), paneWhileOpen);
    QTest::mouseDClick(popup, Qt::LeftButton, {}, QPoint(50, 50));
  });
  c.OnCommand(telvista::ID_FULL_SCREEN);
  ASSERT_EQ(watcher.Seen(), std::vector<std::string>{"210"});
  EXPECT_GT(popupFrames, 0u);
  EXPECT_EQ(popupGeometry, QGuiApplication::primaryScreen()->geometry());
  // Back in the pane.
  EXPECT_TRUE(WaitFor([&] { return Shown(pane) > popupFrames; }));
}

TEST_F(LiveTest, ChannelInformationShowsWhatTheLivePictureDoes) {
  CTelvistaCtrl& c = Start(1);
  c.OnCommand(telvista::ID_CONNECT);
  telvista::PaneWindow* pane = Pane(0);
  // Three seconds of pictures: the rate is taken over the last two.
  ASSERT_TRUE(WaitFor([&] { return Shown(pane) > 75; }, 20000));
  c.OnCommand(telvista::ID_CHANNEL_INFO);
  ASSERT_EQ(prompts.Count(), 1u);
  const std::string text = prompts.Records()[0].text;
  const std::string head = "当前窗口：1\n服务器端地址：127.0.0.1\n服务器端口：" +
                           std::to_string(sim->ChannelPort(0)) + "\n";
  ASSERT_EQ(text.substr(0, head.size()), head);
  // The three lines of figures (GBK text; the locale's own reading would be UTF-8).
  auto after = [&](const std::string& label) -> const char* {
    const size_t at = text.find(label);
    return at == std::string::npos ? nullptr : text.c_str() + at + label.size();
  };
  const char* rateAt = after("\n显示帧率：");
  const char* droppedAt = after("\n丢弃帧数：");
  const char* delayAt = after("\n当前延时：");
  ASSERT_TRUE(rateAt && droppedAt && delayAt) << text;
  const double rate = std::strtod(rateAt, nullptr);
  EXPECT_EQ(std::string(std::strchr(rateAt, ' ')), " 帧/秒\n丢弃帧数：" + std::string(droppedAt));
  char* end = nullptr;
  std::strtoull(droppedAt, &end, 10);
  EXPECT_EQ(*end, '\n');
  char* unit = nullptr;
  const long delay = std::strtol(delayAt, &unit, 10);
  EXPECT_STREQ(unit, " 毫秒");
  // dvr-sim sends 25 pictures a second; how many are shown and how late depends on the load
  // of the machine the test runs on.
  EXPECT_GT(rate, 0.0);
  EXPECT_LE(rate, 30.0);
  EXPECT_GE(delay, 0);
  EXPECT_LT(delay, 5000);
}

}  // namespace
