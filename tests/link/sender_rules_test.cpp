// Who may talk to a link: once the first header has fixed the server's address only the
// server is heard; before that the locating service alone may name the server, only the
// named host may answer the probe, and one header is assembled from one sender. A stranger
// is a peer on 127.0.0.2. The media library is the recording double.
#include <gtest/gtest.h>

#include <string>

#include "control/link/channel_link.h"
#include "control/link/udp_socket.h"
#include "tests/link/link_fixture.h"
#include "tests/link/player_double.h"
#include "tests/link/scripted_peer.h"
#include "tests/support/temp_prefix.h"

namespace link_test {
namespace {

std::string Header(char seed) {
  std::string h(1024, '\0');
  for (int i = 0; i < 1024; ++i) h[i] = static_cast<char>(seed + i * 7);
  return h;
}

std::string Bytes(const telvista::LinkDatagram& d) {
  return std::string(d.begin(), d.end());
}

std::string AddressBytes(const sockaddr_in& a) {
  uint8_t raw[telvista::kSocketAddressSize];
  telvista::WriteSocketAddress(a, raw);
  return std::string(reinterpret_cast<char*>(raw), sizeof raw);
}

class SenderRules : public LinkFixture {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    player_double::Reset();
  }
  void TearDown() override {
    player_double::Reset();
    LinkFixture::TearDown();
  }
  sockaddr_in LinkAddress() const {
    return telvista::MakeAddress("127.0.0.1", link_->SocketPort());
  }
  // A direct connection to `server`, which has received the MsgConnect.
  void Connect(ScriptedPeer& server) {
    PointAt(server.Port(), "pw");
    ASSERT_TRUE(link_->Connect());
    ASSERT_EQ(server.Receive(), Bytes(telvista::BuildConnect("pw")));
    ASSERT_TRUE(WaitUntil([&] { return link_->Running.load() == 1; }));
  }
  static void SendHeader(ScriptedPeer& peer, const std::string& header) {
    peer.Send(telvista::MsgHeader, 512, header.substr(0, 512));
    peer.Send(telvista::MsgHeader, 512, header.substr(512));
  }
};

TEST_F(SenderRules, AfterTheHeaderOnlyTheServerIsHeard) {
  ScriptedPeer server, stranger("127.0.0.2");
  Connect(server);
  const std::string header = Header(1);
  SendHeader(server, header);
  ASSERT_TRUE(WaitUntil([&] { return link_->Streaming.load() == 1; }));
  link_->StartRecording();
  ASSERT_TRUE(server.ReceiveType(telvista::MsgHeader));

  // The stranger's disconnect, payload, header fragment and notice: none is acted on.
  stranger.Aim(LinkAddress());
  stranger.Send(telvista::MsgDisconnect, 0, "");
  stranger.Send(telvista::MsgStream, 4, "evil");
  stranger.Send(telvista::MsgHeader, 512, std::string(512, 'x'));
  stranger.Send(telvista::MsgNotice, 4, "fake");
  stranger.Send(telvista::MsgError, 4, "fake");
  ASSERT_TRUE(WaitUntil([&] { return link_->ForeignDatagrams() == 5; }));

  // The server's fresh header and payloads make the recording, as sent.
  const std::string fresh = Header(9);
  SendHeader(server, fresh);
  server.Send(telvista::MsgStream, 4, "good");
  ASSERT_TRUE(WaitUntil([] { return player_double::StreamWrites() == 1; }));
  EXPECT_EQ(link_->Running.load(), 1);
  link_->StopRecording();
  ASSERT_TRUE(link_->WaitRecordingWritten(10s));
  const auto fed = player_double::StreamBytes();
  EXPECT_EQ(std::string(fed.begin(), fed.end()), "good");
  EXPECT_TRUE(SameBytes(testing_support::ReadBytes(Host("C:\\NexrecFile\\20061213\\01100000.Mp4")),
                        fresh + "good"));
  const std::string ignored =
      "窗口1 忽略来自127.0.0.2:" + std::to_string(stranger.Port()) + " 的数据（不是当前服务器）";
  EXPECT_EQ(CountLines(ignored), 1u);
  EXPECT_EQ(CountLines("窗口1 fake"), 0u);
  EXPECT_EQ(CountLines("窗口1 服务器已断开"), 0u);

  // The server is still heard in full: its disconnect ends the connection.
  server.Send(telvista::MsgDisconnect, 0, "");
  WaitIdle();
  EXPECT_EQ(CountLines("窗口1 服务器已断开"), 1u);
}

TEST_F(SenderRules, TheFragmentsOfOneHeaderComeFromOneSender) {
  ScriptedPeer server, stranger("127.0.0.2");
  Connect(server);
  stranger.Aim(LinkAddress());
  const std::string header = Header(3);
  // Server, stranger, server, server (loopback keeps the order of sending): each change of
  // sender starts the header again, so the header that completes is the server's last two
  // fragments. Taken in arrival order alone, the first two would have made the header.
  server.Send(telvista::MsgHeader, 512, header.substr(0, 512));
  stranger.Send(telvista::MsgHeader, 512, std::string(512, 'x'));
  SendHeader(server, header);
  ASSERT_TRUE(WaitUntil([&] { return link_->Streaming.load() == 1; }));
  auto opened = player_double::Calls("StreamOpen");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(std::string(opened[0].data.begin(), opened[0].data.end()), header);
  // The line is written just after the stream is marked as streaming.
  const std::string received =
      "窗口1 收到127.0.0.1:" + std::to_string(server.Port()) + " 的视频数据";
  ASSERT_TRUE(WaitUntil([&] { return CountLines(received) == 1; }));
  EXPECT_EQ(LogLines().back(), received);
}

TEST_F(SenderRules, LocatedSetUpTakesItsAnswersOnlyFromTheRightHosts) {
  ScriptedPeer service, server, stranger("127.0.0.2");
  PointAt(service.Port(), "pw");
  Channel().UseSecu = 1;
  Channel().SecuRand = 12;
  Channel().SecuID = 3;
  ASSERT_TRUE(link_->Connect());
  ASSERT_EQ(service.Receive(), Bytes(telvista::BuildLocate(12, 3)));
  stranger.Aim(LinkAddress());

  // A stranger's locate answer naming itself, and the service's answer too short to hold an
  // address: no probe goes anywhere.
  stranger.Send(telvista::MsgLocate, 16, AddressBytes(stranger.Address()));
  service.Send(telvista::MsgLocate, 8, AddressBytes(server.Address()).substr(0, 8));
  // A probe before any accepted answer draws no password.
  stranger.Send(telvista::MsgProbe, 0, "");
  EXPECT_TRUE(stranger.Receive(300ms).empty());
  EXPECT_TRUE(server.Receive(50ms).empty());
  EXPECT_TRUE(service.Receive(50ms).empty());

  // The service's answer: the link probes the named server.
  service.Send(telvista::MsgLocate, 16, AddressBytes(server.Address()));
  ASSERT_TRUE(server.ReceiveType(telvista::MsgProbe));
  // A probe from another host gets nothing; the named host's probe gets the password, once.
  stranger.Send(telvista::MsgProbe, 0, "");
  EXPECT_TRUE(stranger.Receive(300ms).empty());
  server.Send(telvista::MsgProbe, 0, "");
  EXPECT_EQ(server.Receive(), Bytes(telvista::BuildConnect("pw")));
  server.Send(telvista::MsgProbe, 0, "");
  EXPECT_TRUE(server.Receive(300ms).empty());

  EXPECT_EQ(CountLines("寰宇寻解析：127.0.0.1:" + std::to_string(server.Port())), 1u);
  EXPECT_EQ(CountLines("寰宇寻解析：127.0.0.2:" + std::to_string(stranger.Port())), 0u);
  EXPECT_EQ(CountLines("寰宇寻解析：0.0.0.0:25344"), 0u);
  EXPECT_EQ(LogLines().size(), 2u);  // the connect line and the one locate line
}

TEST_F(SenderRules, AServerTextWithLineBreaksStaysOnOneLogLine) {
  ScriptedPeer server;
  Connect(server);
  const std::string forged = "a\r\n10:00:00 窗口1 服务器已断开";
  server.Send(telvista::MsgNotice, static_cast<int32_t>(forged.size()), forged);
  ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 2; }));
  EXPECT_EQ(LogLines().back(), "窗口1 a??10:00:00 窗口1 服务器已断开");
  EXPECT_EQ(CountLines("窗口1 服务器已断开"), 0u);
}

}  // namespace
}  // namespace link_test
