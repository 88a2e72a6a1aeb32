// The receive side of a link: the receive buffer it asks for, the silence of a stream that
// KeepAlive holds open, and a batch of queued datagrams taken at once. The media library is
// the recording double.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <climits>
#include <fstream>
#include <string>

#include "control/link/channel_link.h"
#include "control/link/udp_socket.h"
#include "tests/link/link_fixture.h"
#include "tests/link/player_double.h"
#include "tests/link/scripted_peer.h"

namespace link_test {
namespace {

using telvista::ChannelLink;

class ReceiveLoop : public LinkFixture {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    player_double::Reset();
  }
  void TearDown() override {
    player_double::Reset();
    LinkFixture::TearDown();
  }
  void ConnectTo(ScriptedPeer& server) {
    PointAt(server.Port());
    ASSERT_TRUE(link_->Connect());
    ASSERT_TRUE(server.ReceiveType(telvista::MsgConnect));
    ASSERT_TRUE(WaitUntil([&] { return link_->Running.load() == 1; }));
  }
  static void SendHeader(ScriptedPeer& server) {
    server.Send(telvista::MsgHeader, 1000, std::string(1000, 'h'));
    server.Send(telvista::MsgHeader, 24, std::string(24, 'h'));
  }
};

TEST_F(ReceiveLoop, ReceiveBufferIsAtLeastOneMebibyteAndNeverOverflows) {
  struct Case {
    int32_t buffSizeKb;
    int expected;
  } cases[] = {
      {32, 1 << 20},             // the settings' default
      {0, 1 << 20},              // nothing asked
      {-7, 1 << 20},             // nonsense
      {2048, 2 << 20},           // more than the minimum: as set
      {2097152, INT_MAX / 2},    // 2 GiB: overflowed 32 bits before
      {INT32_MAX, INT_MAX / 2},  // brought within what the kernel takes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buffSizeKb);
    EXPECT_EQ(ChannelLink::ReceiveBufferRequest(c.buffSizeKb), c.expected);
  }
}

TEST_F(ReceiveLoop, ABufferBeyondTheKernelsCeilingIsLoggedOncePerConnection) {
  long ceiling = 0;
  std::ifstream("/proc/sys/net/core/rmem_max") >> ceiling;
  if (ceiling <= 0 || ceiling >= INT_MAX / 2) GTEST_SKIP() << "net.core.rmem_max is " << ceiling;
  ScriptedPeer server;
  Channel().BuffSize = 2097152;
  for (int round = 0; round < 2; ++round) {
    ConnectTo(server);
    SendHeader(server);
    ASSERT_TRUE(WaitUntil([&] { return link_->Streaming.load() == 1; }));
    link_->Disconnect();
    WaitIdle();
  }
  const std::string line = "窗口1 网络接收缓冲区只得到" + std::to_string(ceiling / 1024) +
                           "K字节（要求" + std::to_string(INT_MAX / 2 / 1024) +
                           "K字节），请调高系统参数 net.core.rmem_max";
  EXPECT_EQ(CountLines(line), 2u);
  // Within the ceiling: nothing to say.
  Channel().BuffSize = 32;
  ConnectTo(server);
  link_->Disconnect();
  WaitIdle();
  EXPECT_EQ(CountLines(line), 2u);
}

TEST_F(ReceiveLoop, KeepAliveLogsASilenceWhenItBeginsThenOnceAMinuteAndWhenDataFlowsAgain) {
  const std::string dropped = "窗口1 掉线！自动恢复连接！";
  const std::string back = "窗口1 已恢复接收视频数据";
  // 2 ms waits: the silence begins after 101 waits (about 0.2 s) and a minute is 600 waits
  // (about 1.2 s).
  link_->SetWaitUnit(2ms);
  Channel().KeepAlive = 1;
  ScriptedPeer server;
  ConnectTo(server);
  SendHeader(server);
  ASSERT_TRUE(WaitUntil([&] { return link_->Streaming.load() == 1; }));

  ASSERT_TRUE(WaitForLogLine(dropped));
  const auto first = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitUntil([&] { return CountLines(dropped) == 2; }));
  // A minute of waits at least lies between the two lines (they cannot come sooner).
  EXPECT_GE(std::chrono::steady_clock::now() - first, 600 * 2ms);
  EXPECT_EQ(CountLines(dropped), 2u);

  // Data again: one line; then a new silence is logged from its beginning.
  server.Send(telvista::MsgStream, 3, "abc");
  ASSERT_TRUE(WaitForLogLine(back));
  ASSERT_TRUE(WaitUntil([&] { return CountLines(dropped) == 3; }));
  EXPECT_EQ(CountLines(back), 1u);
  EXPECT_EQ(link_->Running.load(), 1);
  link_->Disconnect();
  WaitIdle();
  auto lines = LogLines();
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "窗口1 连接127.0.0.1",
                       "窗口1 收到127.0.0.1:" + std::to_string(server.Port()) + " 的视频数据",
                       dropped, dropped, back, dropped, "窗口1 已断开连接"}));
}

TEST_F(ReceiveLoop, ADatagramThatEndsTheConnectionEndsTheBatch) {
  ScriptedPeer server;
  ConnectTo(server);
  SendHeader(server);
  ASSERT_TRUE(WaitUntil([&] { return link_->Streaming.load() == 1; }));
  // Hold the worker inside the first payload while the rest queue up behind it: a
  // disconnect, then payloads that must not reach the player.
  player_double::Hold("StreamWriteToBuf");
  server.Send(telvista::MsgStream, 1, "1");
  ASSERT_TRUE(WaitUntil([] { return player_double::Waiting("StreamWriteToBuf"); }));
  server.Send(telvista::MsgDisconnect, 0, "");
  for (int i = 0; i < 5; ++i) server.Send(telvista::MsgStream, 1, "x");
  player_double::Release("StreamWriteToBuf");
  WaitIdle();
  EXPECT_EQ(player_double::StreamWrites(), 1u);
  EXPECT_EQ(CountLines("窗口1 服务器已断开"), 1u);
}

}  // namespace
}  // namespace link_test
