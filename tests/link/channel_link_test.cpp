// The link's worker against dvr-sim and hand-driven peers on loopback, with the media library
// replaced by a recording double at its C interface: the exact calls it gets, start steps
// that fail, and the datagrams a well-behaved server never sends.
#include "control/link/channel_link.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "control/link/udp_socket.h"
#include "tests/link/link_fixture.h"
#include "tests/link/player_double.h"
#include "tests/link/scripted_peer.h"

namespace link_test {
namespace {

using telvista::ChannelLink;

class Link : public LinkFixture {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    player_double::Reset();
  }
  void TearDown() override {
    player_double::Reset();  // lets any held call go
    LinkFixture::TearDown();
  }
  // Names of the player calls other than the stream writes.
  static std::vector<std::string> ControlCalls() {
    std::vector<std::string> names;
    for (const auto& c : player_double::Calls())
      if (c.name != "StreamWriteToBuf") names.push_back(c.name);
    return names;
  }
  // Connects to a scripted peer and returns once its first request has arrived.
  std::string ConnectTo(ScriptedPeer& peer) {
    PointAt(peer.Port(), "pw");
    EXPECT_TRUE(link_->Connect());
    return peer.Receive();
  }
};

std::string Port(uint16_t port) {
  return std::to_string(port);
}
std::string Bytes(const telvista::LinkDatagram& d) {
  return std::string(d.begin(), d.end());
}

TEST_F(Link, DirectSetupOpensTheStreamFeedsThePlayerAndEndsCleanly) {
  dvrsim::DvrSimOptions options;
  options.password = "pw";
  auto& sim = StartSim(options);
  PointAt(sim.ChannelPort(0), "pw");
  Channel().DataDriven = 1;
  player_double::SetStreamType(2);  // a stream with sound: it is switched on
  ConnectAndStream();
  ASSERT_TRUE(WaitUntil([] { return player_double::StreamWrites() >= 20; }));
  EXPECT_STREQ(Channel().ResolvedIP, "127.0.0.1");

  link_->SendCommand("0301");
  link_->SendHeartbeat();
  ASSERT_TRUE(WaitUntil([&] { return sim.ReceivedCount(0, telvista::MsgHeartbeat) == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return sim.Commands(0).size() == 1; }));
  EXPECT_EQ(sim.Commands(0)[0], "0301");

  EXPECT_TRUE(link_->Disconnect());
  WaitIdle();
  ASSERT_TRUE(WaitUntil([&] { return sim.ReceivedCount(0, telvista::MsgDisconnect) == 1; }));
  EXPECT_FALSE(sim.SessionActive(0));

  EXPECT_EQ(LogLines(), (std::vector<std::string>{
                            "窗口1 连接127.0.0.1",
                            "窗口1 收到127.0.0.1:" + Port(sim.ChannelPort(0)) + " 的视频数据",
                            "窗口1 已断开连接",
                        }));
  EXPECT_EQ(ControlCalls(),
            (std::vector<std::string>{"CreatePlayer", "SetDisplayMode", "SetVideoWindow",
                                      "StreamOpen", "StreamEnableDataDriven", "GetMediaStreamType",
                                      "EnableAudio", "Play", "ReleasePlayer"}));
  auto create = player_double::Calls("CreatePlayer").at(0);
  EXPECT_EQ(create.a, 5);
  EXPECT_EQ(create.b, 0);
  const int32_t h = create.handle;
  auto bind = player_double::Calls("SetVideoWindow").at(0);
  EXPECT_EQ(bind.handle, h);
  EXPECT_EQ(bind.window, &window_);
  auto open = player_double::Calls("StreamOpen").at(0);
  EXPECT_EQ(open.a, 1024);
  EXPECT_EQ(open.b, 9999);
  SentStream sent = StreamAfterHeader(sim, 0, 1);
  EXPECT_EQ(std::string(open.data.begin(), open.data.end()), sent.header);
  EXPECT_EQ(player_double::Calls("StreamEnableDataDriven").at(0).a, 1);
  EXPECT_EQ(player_double::Calls("EnableAudio").at(0).a, 1);
  auto write = player_double::Calls("StreamWriteToBuf").at(0);
  EXPECT_EQ(write.handle, h);
  EXPECT_EQ((std::vector<int32_t>{write.a, write.b, write.c}), (std::vector<int32_t>{1, 500, 1}));
  // The player got the payloads as sent, in order (the last ones may have arrived after the
  // socket closed).
  auto fed = player_double::StreamBytes();
  ASSERT_GT(fed.size(), 0u);
  ASSERT_LE(fed.size(), sent.payloads.size());
  EXPECT_EQ(std::string(fed.begin(), fed.end()), sent.payloads.substr(0, fed.size()));
  EXPECT_EQ(player_double::Calls("ReleasePlayer").at(0).handle, h);
  EXPECT_EQ(link_->Player.load(), -1);
  EXPECT_EQ(link_->Streaming.load(), 0);
  EXPECT_EQ(window_.invalidations.load(), 1);
  EXPECT_EQ(window_.erasing.load(), 0);
}

TEST_F(Link, ConnectGuardsAndStartFailures) {
  auto& sim = StartSim();
  PointAt(sim.ChannelPort(0));
  // Idle: Disconnect logs nothing.
  EXPECT_TRUE(link_->Disconnect());
  // Without a pane, or without a window index, nothing starts.
  ChannelLink unattached;
  unattached.WindowIndex = 0;
  EXPECT_FALSE(unattached.Connect());
  unattached.WindowIndex = -1;
  unattached.VideoWindow = &window_;
  EXPECT_FALSE(unattached.Connect());
  EXPECT_TRUE(LogLines().empty());

  // Running: true, and nothing new starts.
  ConnectAndStream();
  EXPECT_TRUE(link_->Connect());
  link_->Disconnect();
  WaitIdle();
  EXPECT_EQ(sim.ReceivedCount(0, telvista::MsgConnect), 1);
  EXPECT_EQ(CountLines("窗口1 连接127.0.0.1"), 1u);

  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* line;  // nullptr: no line
  } cases[] = {
      {"name cannot be resolved", [&] { Channel().ServerIP[0] = '\0'; }, "窗口1 解析IP地址失败"},
      {"player cannot be created", [] { player_double::SetCreateResult(-1); },
       "窗口1 创建播放系统失败"},
      {"player cannot be bound", [] { player_double::SetVideoWindowResult(0); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    player_double::Reset();
    PointAt(sim.ChannelPort(0));
    c.arrange();
    size_t before = LogLines().size();
    ASSERT_TRUE(link_->Connect());
    WaitIdle();
    auto lines = LogLines();
    ASSERT_EQ(lines.size(), before + (c.line ? 2 : 1));
    if (c.line) {
      EXPECT_EQ(lines.back(), c.line);
    }
    EXPECT_EQ(link_->Running.load(), 0);
    EXPECT_EQ(link_->Player.load(), -1);
    EXPECT_EQ(window_.invalidations.load(), 1);  // only from the connection that ran
  }
  EXPECT_EQ(player_double::Calls("ReleasePlayer").size(), 1u);  // the unbound player
  EXPECT_EQ(sim.ReceivedCount(0, telvista::MsgConnect), 1);
}

TEST_F(Link, HeaderFragmentsCompleteAtExactly1024BytesAndOverflowsAreDiscarded) {
  ScriptedPeer peer;
  ASSERT_FALSE(ConnectTo(peer).empty());
  std::string header(1024, '\0');
  for (int i = 0; i < 1024; ++i) header[i] = static_cast<char>(i * 13 + 1);
  // 600 + 600 would pass 1024: the second fragment is dropped whole; 424 completes it.
  peer.Send(telvista::MsgHeader, 600, header.substr(0, 600));
  peer.Send(telvista::MsgHeader, 600, std::string(600, 'x'));
  peer.Send(telvista::MsgHeader, 424, header.substr(600));
  ASSERT_TRUE(WaitUntil([&] { return link_->Streaming.load() == 1; }));
  auto open = player_double::Calls("StreamOpen").at(0);
  EXPECT_EQ(std::string(open.data.begin(), open.data.end()), header);
  // 1000 + 24 completes a second header, which does not reopen the stream.
  peer.Send(telvista::MsgHeader, 1000, header.substr(0, 1000));
  peer.Send(telvista::MsgHeader, 24, header.substr(1000));
  peer.Send(telvista::MsgStream, 3, "end");
  ASSERT_TRUE(WaitUntil([] { return player_double::StreamWrites() == 1; }));
  EXPECT_EQ(player_double::Calls("StreamOpen").size(), 1u);
  EXPECT_EQ(player_double::Calls("Play").size(), 1u);
}

TEST_F(Link, StreamDataIsTakenFromAnySenderAndBeforeAnyHeader) {
  ScriptedPeer peer, stranger;
  ASSERT_FALSE(ConnectTo(peer).empty());
  peer.Send(telvista::MsgStream, 4, "abcd");
  // A datagram longer than 1460 bytes is cut to 1460 and still acted on.
  std::string big(8 + 1500, 'z');
  telvista::WriteInt32(reinterpret_cast<uint8_t*>(big.data()), telvista::MsgStream);
  telvista::WriteInt32(reinterpret_cast<uint8_t*>(big.data()) + 4, 1452);
  peer.Send(big);
  ASSERT_TRUE(WaitUntil([] { return player_double::StreamWrites() == 2; }));
  // Another socket, unknown to the link, is heard too.
  sockaddr_in link = telvista::MakeAddress("127.0.0.1", link_->SocketPort());
  uint8_t datagram[8 + 2];
  size_t n = telvista::BuildDatagram(telvista::MsgStream, 2, "ef", 2, datagram);
  int fd = telvista::OpenUdpSocket(INADDR_LOOPBACK, 0);
  telvista::SendDatagramTo(fd, link, datagram, n);
  telvista::CloseUdpSocket(fd);
  ASSERT_TRUE(WaitUntil([] { return player_double::StreamWrites() == 3; }));
  auto bytes = player_double::StreamBytes();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcd" + std::string(1452, 'z') + "ef");
  EXPECT_EQ(link_->Streaming.load(), 0);
}

TEST_F(Link, MalformedDatagramsAreDiscardedButCountAsHeard) {
  // Silence would end the link after 101 waits of 2 ms; malformed datagrams keep it alive.
  link_->SetWaitUnit(2ms);
  ScriptedPeer peer;
  ASSERT_FALSE(ConnectTo(peer).empty());
  std::string negative(12, '\0'), tooLong(12, '\0');
  telvista::WriteInt32(reinterpret_cast<uint8_t*>(negative.data()), telvista::MsgStream);
  telvista::WriteInt32(reinterpret_cast<uint8_t*>(negative.data()) + 4, -4);
  telvista::WriteInt32(reinterpret_cast<uint8_t*>(tooLong.data()), telvista::MsgNotice);
  telvista::WriteInt32(reinterpret_cast<uint8_t*>(tooLong.data()) + 4, 5);
  const std::string cases[] = {std::string("\x03\0\0", 3), negative, tooLong};
  auto until = std::chrono::steady_clock::now() + 600ms;  // three times the silence limit
  for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
    peer.Send(cases[i % 3]);
    std::this_thread::sleep_for(20ms);
    ASSERT_EQ(link_->Running.load(), 1) << "after " << i << " datagrams";
  }
  EXPECT_EQ(player_double::StreamWrites(), 0u);
  EXPECT_EQ(CountLines("窗口1 长时间无响应"), 0u);
  EXPECT_EQ(LogLines().size(), 1u);  // the connect line only
}

TEST_F(Link, ProbesConnectOnlyWhileALocateIsPending) {
  ScriptedPeer peer;
  ASSERT_FALSE(ConnectTo(peer).empty());  // direct set-up: MsgConnect
  // Nothing pending: a probe is ignored. A locate answer is still acted on: the link probes
  // the named address (here the peer itself). Had the first probe drawn a MsgConnect, it
  // would arrive before that MsgProbe.
  peer.Send(telvista::MsgProbe, 0, "");
  uint8_t address[16];
  telvista::WriteSocketAddress(peer.Address(), address);
  peer.Send(telvista::MsgLocate, 16, std::string(reinterpret_cast<char*>(address), 16));
  std::string next = peer.Receive();
  ASSERT_EQ(next.size(), 56u);
  EXPECT_EQ(telvista::ReadInt32(reinterpret_cast<const uint8_t*>(next.data())), telvista::MsgProbe);
  EXPECT_TRUE(WaitForLogLine("寰宇寻解析：127.0.0.1:" + Port(peer.Port())));
  link_->Disconnect();
  WaitIdle();

  // Located set-up: the probe's sender gets the password, once.
  ScriptedPeer service, server;
  PointAt(service.Port(), "pw");
  Channel().UseSecu = 1;
  Channel().SecuRand = 12;
  Channel().SecuID = 3;
  ASSERT_TRUE(link_->Connect());
  EXPECT_EQ(service.Receive(), Bytes(telvista::BuildLocate(12, 3)));  // "00123"
  telvista::WriteSocketAddress(server.Address(), address);
  service.Send(telvista::MsgLocate, 16, std::string(reinterpret_cast<char*>(address), 16));
  ASSERT_TRUE(server.ReceiveType(telvista::MsgProbe));
  server.Send(telvista::MsgProbe, 0, "");
  EXPECT_EQ(server.Receive(), Bytes(telvista::BuildConnect("pw")));
  server.Send(telvista::MsgProbe, 0, "");  // no longer pending
  link_->SendHeartbeat();
  ASSERT_TRUE(service.ReceiveType(telvista::MsgHeartbeat));
  EXPECT_TRUE(server.Receive(100ms).empty());
}

TEST_F(Link, TextsAreLoggedUpToTheirEnd) {
  ScriptedPeer peer;
  ASSERT_FALSE(ConnectTo(peer).empty());
  peer.Send(telvista::MsgNotice, 8, std::string("通知\0abc", 8));
  peer.Send(telvista::MsgNotice, 3, "end");  // no NUL: up to the last byte received
  ASSERT_TRUE(WaitForLogLine("窗口1 end"));
  EXPECT_EQ(CountLines("窗口1 通知"), 1u);
  peer.Send(telvista::MsgError, 3, "bye");
  WaitIdle();
  EXPECT_EQ(CountLines("窗口1 bye"), 1u);
}

TEST_F(Link, UiOperationsActOnlyWhileRunning) {
  auto& sim = StartSim();
  PointAt(sim.ChannelPort(0));
  player_double::SetStreamType(2);
  link_->SendCommand("0101");
  link_->SendHeartbeat();
  link_->SetAudio(1);
  EXPECT_EQ(link_->BindPlayerWindow(&window_), 0);
  EXPECT_TRUE(player_double::Calls().empty());
  ConnectAndStream();
  link_->SetAudio(0);
  PaneWindow fullScreen;
  EXPECT_EQ(link_->BindPlayerWindow(&fullScreen), 1);
  EXPECT_EQ(link_->BindPlayerWindow(&window_), 1);
  auto audio = player_double::Calls("EnableAudio");
  ASSERT_EQ(audio.size(), 2u);  // on at the stream start, then off
  EXPECT_EQ(audio[1].a, 0);
  auto binds = player_double::Calls("SetVideoWindow");
  ASSERT_EQ(binds.size(), 3u);
  EXPECT_EQ(binds[1].window, &fullScreen);
  EXPECT_EQ(binds[2].window, &window_);
  // A stream without sound keeps the sound alone.
  player_double::SetStreamType(1);
  link_->SetAudio(1);
  EXPECT_EQ(player_double::Calls("EnableAudio").size(), 2u);
}

}  // namespace
}  // namespace link_test
