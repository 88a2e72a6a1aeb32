// The link end to end: dvr-sim serving the media source's test picture on loopback, the real
// media library decoding it into a headless pane.
#include <gtest/gtest.h>

#include <thread>

#include "control/link/channel_link.h"
#include "platform/headless_window.h"
#include "tests/link/link_fixture.h"
#include "tests/link/player_gate.h"
#include "tests/link/scripted_peer.h"

namespace link_test {
namespace {

class EndToEnd : public LinkFixture {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    link_->VideoWindow = &pane_;
  }
  void TearDown() override {
    player_gate::Release("CreatePlayer");
    player_gate::Release("ReleasePlayer");
    LinkFixture::TearDown();
  }
  // Waits until the pane has `more` pictures beyond those it has now.
  bool WaitForMorePictures(uint64_t more) {
    return pane_.WaitForFrames(pane_.FrameCount() + more, 10s);
  }
  std::string Server(const dvrsim::DvrSim& sim) const {
    return "127.0.0.1:" + std::to_string(sim.ChannelPort(0));
  }

  platform::HeadlessWindow pane_{176, 144};
};

TEST_F(EndToEnd, DirectSetupDrawsTheServersPictureAndCameraCodesMoveIt) {
  dvrsim::DvrSimOptions options = PictureSim();
  options.password = "pw";
  auto& sim = StartSim(options);
  PointAt(sim.ChannelPort(0), "pw");
  ConnectAndStream();
  ASSERT_TRUE(WaitForMorePictures(10));

  // Pan right while the button is down: one step at once, then on as long as it is held.
  int pan = 0, tilt = 0, zoom = 0;
  link_->SendCommand("0201");
  ASSERT_TRUE(WaitUntil([&] {
    sim.View(0, &pan, &tilt, &zoom);
    return pan >= 16;
  }));
  link_->SendCommand("0202");
  ASSERT_TRUE(WaitUntil([&] { return sim.Commands(0).size() == 2; }));
  sim.View(0, &pan, &tilt, &zoom);
  const int stopped = pan;
  ASSERT_TRUE(WaitForMorePictures(5));
  sim.View(0, &pan, &tilt, &zoom);
  EXPECT_EQ(pan, stopped);
  EXPECT_EQ(sim.Commands(0), (std::vector<std::string>{"0201", "0202"}));

  link_->Disconnect();
  WaitIdle();
  EXPECT_EQ(pane_.InvalidateCount(), 1);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"窗口1 连接127.0.0.1",
                                                  "窗口1 收到" + Server(sim) + " 的视频数据",
                                                  "窗口1 已断开连接"}));
  ASSERT_TRUE(WaitUntil([&] { return sim.ReceivedCount(0, telvista::MsgDisconnect) == 1; }));
}

TEST_F(EndToEnd, LocatedSetupFindsTheServerThroughTheLocatingService) {
  dvrsim::DvrSimOptions options = PictureSim();
  options.locate = true;
  options.secuRand = 37;
  options.secuIdBase = 5;
  options.password = "pw";
  auto& sim = StartSim(options);
  ASSERT_EQ(sim.LocateNumber(0), "00375");
  PointAt(sim.LocatePort(), "pw");
  Channel().UseSecu = 1;
  Channel().SecuRand = 37;
  Channel().SecuID = 5;
  ConnectAndStream();
  ASSERT_TRUE(WaitForMorePictures(5));
  EXPECT_EQ(LogLines(),
            (std::vector<std::string>{"窗口1 连接127.0.0.1", "寰宇寻解析：" + Server(sim),
                                      "窗口1 收到" + Server(sim) + " 的视频数据"}));
  EXPECT_EQ(sim.ReceivedCount(-1, telvista::MsgLocate), 1);
  EXPECT_EQ(sim.ReceivedCount(0, telvista::MsgProbe), 1);
  EXPECT_EQ(sim.ReceivedCount(0, telvista::MsgConnect), 1);
  // From the first header on, requests go to the server, no longer to the locating service.
  link_->SendHeartbeat();
  ASSERT_TRUE(WaitUntil([&] { return sim.ReceivedCount(0, telvista::MsgHeartbeat) == 1; }));
  EXPECT_EQ(sim.ReceivedCount(-1, telvista::MsgHeartbeat), 0);
}

TEST_F(EndToEnd, UnansweredLocateIsSentThreeTimesMoreThenTheLinkGivesUp) {
  dvrsim::DvrSimOptions options = PictureSim();
  options.locate = true;
  options.secuRand = 1;
  auto& sim = StartSim(options);
  PointAt(sim.LocatePort());
  Channel().UseSecu = 1;
  Channel().SecuRand = 9999;  // a number the service does not know
  Channel().SecuID = 9;
  link_->SetWaitUnit(2ms);
  ASSERT_TRUE(link_->Connect());
  // Before any header, requests go to the address of the first request.
  ASSERT_TRUE(WaitUntil([&] { return link_->Running.load() == 1; }));
  link_->SendHeartbeat();
  WaitIdle();
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"窗口1 连接127.0.0.1", "窗口1 尝试第2次连接",
                                                  "窗口1 尝试第3次连接", "窗口1 尝试第4次连接",
                                                  "窗口1 长时间无响应"}));
  ASSERT_TRUE(WaitUntil([&] { return sim.ReceivedCount(-1, telvista::MsgDisconnect) == 1; }));
  EXPECT_EQ(sim.ReceivedCount(-1, telvista::MsgLocate), 4);
  EXPECT_EQ(sim.ReceivedCount(-1, telvista::MsgHeartbeat), 1);
}

TEST_F(EndToEnd, SilenceEndsTheConnectionUnlessKeepAliveHoldsAnOpenStream) {
  const std::string dropped = "窗口1 掉线！自动恢复连接！";
  const std::string silent = "窗口1 长时间无响应";
  dvrsim::DvrSimOptions options = PictureSim();
  options.faults.silenceAfter = 0.3;
  // The wait is shortened to 3 ms: 101 silent waits take about 0.3 s instead of 10.1 s.
  link_->SetWaitUnit(3ms);
  struct Case {
    const char* what;
    int keepAlive;
    bool serverAnswers;
  } cases[] = {
      {"stream falls silent", 0, true},
      {"keep-alive without a stream", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedPeer quiet;  // never answers
    auto& sim = StartSim(options);
    PointAt(c.serverAnswers ? sim.ChannelPort(0) : quiet.Port());
    Channel().KeepAlive = c.keepAlive;
    size_t before = CountLines(silent);
    ASSERT_TRUE(link_->Connect());
    WaitIdle();
    EXPECT_EQ(CountLines(silent), before + 1);
    EXPECT_EQ(CountLines(dropped), 0u);
  }

  // With KeepAlive and an open stream the link stays, logging the silence when it begins
  // (then once a minute; see receive_loop_test.cpp), until the stream comes back or the
  // link is disconnected.
  auto& sim = StartSim(options);
  PointAt(sim.ChannelPort(0));
  Channel().KeepAlive = 1;
  const size_t silentBefore = CountLines(silent);
  ConnectAndStream();
  ASSERT_TRUE(WaitForLogLine(dropped));
  EXPECT_EQ(link_->Running.load(), 1);
  EXPECT_EQ(link_->Streaming.load(), 1);
  EXPECT_EQ(CountLines(silent), silentBefore);
  link_->Disconnect();
  WaitIdle();
}

TEST_F(EndToEnd, HeaderTheLibraryRefusesSendsTwoDisconnects) {
  dvrsim::DvrSimOptions options = PictureSim();
  options.faults.refuseHeader = true;
  auto& sim = StartSim(options);
  PointAt(sim.ChannelPort(0));
  ASSERT_TRUE(link_->Connect());
  WaitIdle();
  ASSERT_TRUE(WaitUntil([&] { return sim.ReceivedCount(0, telvista::MsgDisconnect) == 2; }));
  EXPECT_EQ(LogLines(),
            (std::vector<std::string>{"窗口1 连接127.0.0.1", "窗口1：接收到的远程视频数据有误"}));
  EXPECT_EQ(pane_.FrameCount(), 0u);
}

TEST_F(EndToEnd, NoticesAreLoggedAndErrorsEndTheConnection) {
  auto& sim = StartSim(PictureSim());
  PointAt(sim.ChannelPort(0));
  ConnectAndStream();
  sim.SendNotice(0, "硬盘已满");
  ASSERT_TRUE(WaitForLogLine("窗口1 硬盘已满"));
  EXPECT_EQ(link_->Running.load(), 1);
  sim.SendError(0, "通道被占用");
  WaitIdle();
  EXPECT_EQ(CountLines("窗口1 通道被占用"), 1u);

  // A wrong password is answered with an error text, which ends the connection too.
  dvrsim::DvrSimOptions strict = PictureSim();
  strict.password = "right";
  auto& guarded = StartSim(strict);
  PointAt(guarded.ChannelPort(0), "wrong");
  ASSERT_TRUE(link_->Connect());
  WaitIdle();
  EXPECT_EQ(CountLines("窗口1 密码错误"), 1u);
}

TEST_F(EndToEnd, ServerDisconnectEndsTheConnection) {
  auto& sim = StartSim(PictureSim());
  PointAt(sim.ChannelPort(0));
  ConnectAndStream();
  sim.SendDisconnect(0);
  WaitIdle();
  EXPECT_EQ(CountLines("窗口1 服务器已断开"), 1u);
  EXPECT_EQ(CountLines("窗口1 已断开连接"), 0u);
  // The link answers with its own MsgDisconnect from the end steps.
  ASSERT_TRUE(WaitUntil([&] { return sim.ReceivedCount(0, telvista::MsgDisconnect) == 1; }));
}

TEST_F(EndToEnd, DisconnectDuringTheStartStepsHasNoEffect) {
  auto& sim = StartSim(PictureSim());
  PointAt(sim.ChannelPort(0));
  player_gate::Hold("CreatePlayer");
  ASSERT_TRUE(link_->Connect());
  ASSERT_TRUE(WaitUntil([] { return player_gate::Waiting("CreatePlayer"); }));
  EXPECT_EQ(link_->WorkerActive.load(), 1);
  EXPECT_TRUE(link_->Disconnect());  // Running is not set yet: nothing to clear
  player_gate::Release("CreatePlayer");
  ASSERT_TRUE(WaitUntil([&] { return link_->Streaming.load() == 1; }));
  ASSERT_TRUE(WaitForMorePictures(3));
  EXPECT_EQ(CountLines("窗口1 已断开连接"), 0u);
  link_->Disconnect();
  WaitIdle();
  EXPECT_EQ(CountLines("窗口1 已断开连接"), 1u);
}

TEST_F(EndToEnd, ConnectWaitsUpToTwoSecondsForThePreviousWorker) {
  auto& sim = StartSim(PictureSim());
  PointAt(sim.ChannelPort(0));
  ConnectAndStream();
  // The worker is held in its end steps (releasing the player).
  player_gate::Hold("ReleasePlayer");
  link_->Disconnect();
  ASSERT_TRUE(WaitUntil([] { return player_gate::Waiting("ReleasePlayer"); }));
  std::thread release([] {
    std::this_thread::sleep_for(300ms);
    player_gate::Release("ReleasePlayer");
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(link_->Connect());  // waits for the old worker, then starts the new one
  auto waited = std::chrono::steady_clock::now() - start;
  release.join();
  EXPECT_GE(waited, 250ms);
  ASSERT_TRUE(WaitUntil([&] { return link_->Streaming.load() == 1; }));
  EXPECT_EQ(sim.ReceivedCount(0, telvista::MsgConnect), 2);

  // An old worker that does not end within 2 s: Connect gives up and logs nothing.
  player_gate::Hold("ReleasePlayer");
  link_->Disconnect();
  ASSERT_TRUE(WaitUntil([] { return player_gate::Waiting("ReleasePlayer"); }));
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(link_->Connect());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1900ms);
  EXPECT_EQ(CountLines("窗口1 连接127.0.0.1"), 2u);
  player_gate::Release("ReleasePlayer");
  WaitIdle();
  EXPECT_TRUE(link_->Connect());
  ASSERT_TRUE(WaitUntil([&] { return link_->Streaming.load() == 1; }));
}

}  // namespace
}  // namespace link_test
