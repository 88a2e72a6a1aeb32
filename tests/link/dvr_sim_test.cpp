// dvr-sim's own promises that the link tests lean on: the watchdog, the time bound, the
// fault options and loopback only. A scripted client stands in for the link.
#include "tools/dvr_sim/dvr_sim.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "control/link/link_datagram.h"
#include "control/link/udp_socket.h"
#include "tests/link/link_fixture.h"
#include "tests/link/scripted_peer.h"

namespace link_test {
namespace {

using telvista::ReadInt32;

int32_t TypeOf(const std::string& d) {
  return d.size() >= 4 ? ReadInt32(reinterpret_cast<const uint8_t*>(d.data())) : -1;
}

// The running number the synthetic source writes into the first packet of a datagram.
uint64_t Sequence(const std::string& d) {
  uint64_t n = 0;
  for (int b = 0; b < 8; ++b) n |= uint64_t(uint8_t(d[8 + 5 + b])) << (8 * b);
  return n;
}

class Sim : public ::testing::Test {
 protected:
  dvrsim::DvrSim& Start(dvrsim::DvrSimOptions options) {
    options.basePort = 0;
    options.source = [](int channel) { return dvrsim::MakeSyntheticSource(channel, 2000000); };
    sim_ = std::make_unique<dvrsim::DvrSim>(std::move(options));
    EXPECT_TRUE(sim_->Start());
    return *sim_;
  }
  // Connects the scripted client to channel 1.
  void Connect(ScriptedPeer& client) {
    auto connect = telvista::BuildConnect("");
    client.SendTo(sim_->ChannelPort(0), std::string(connect.begin(), connect.end()));
  }
  // The sequence numbers of the next `count` stream datagrams.
  static std::vector<uint64_t> StreamSequence(ScriptedPeer& client, size_t count) {
    std::vector<uint64_t> seen;
    while (seen.size() < count) {
      std::string d = client.Receive(2s);
      if (d.empty()) break;
      if (TypeOf(d) == telvista::MsgStream) seen.push_back(Sequence(d));
    }
    return seen;
  }

  std::unique_ptr<dvrsim::DvrSim> sim_;
};

TEST_F(Sim, StreamFaultsShapeTheSequenceOfDatagrams) {
  struct Case {
    const char* what;
    double loss, duplicate, reorder;
    std::vector<uint64_t> expected;  // of the first 8 datagrams (7 packets each)
  } cases[] = {
      {"clean", 0, 0, 0, {0, 7, 14, 21, 28, 35, 42, 49}},
      {"every one twice", 0, 1, 0, {0, 0, 7, 7, 14, 14, 21, 21}},
      {"pairs swapped", 0, 0, 1, {7, 0, 21, 14, 35, 28, 49, 42}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dvrsim::DvrSimOptions options;
    options.faults.loss = c.loss;
    options.faults.duplicate = c.duplicate;
    options.faults.reorder = c.reorder;
    Start(options);
    ScriptedPeer client;
    Connect(client);
    EXPECT_EQ(StreamSequence(client, 8), c.expected);
  }
  // Everything lost: the header arrives, no stream.
  dvrsim::DvrSimOptions lossy;
  lossy.faults.loss = 1;
  Start(lossy);
  ScriptedPeer client;
  Connect(client);
  ASSERT_TRUE(client.ReceiveType(telvista::MsgHeader));
  EXPECT_TRUE(StreamSequence(client, 1).empty());
}

TEST_F(Sim, WatchdogEndsASessionWithoutHeartbeats) {
  dvrsim::DvrSimOptions options;
  options.heartbeatTimeout = 300ms;
  auto& sim = Start(options);
  ScriptedPeer client;
  Connect(client);
  ASSERT_TRUE(client.ReceiveType(telvista::MsgStream));
  // Heartbeats keep it alive past the timeout...
  auto heartbeat = telvista::BuildRequest(telvista::MsgHeartbeat);
  for (int i = 0; i < 6; ++i) {
    client.SendTo(sim.ChannelPort(0), std::string(heartbeat.begin(), heartbeat.end()));
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(sim.SessionActive(0));
  }
  // ...silence ends it with a MsgDisconnect.
  ASSERT_TRUE(client.ReceiveType(telvista::MsgDisconnect, 3s));
  EXPECT_FALSE(sim.SessionActive(0));
}

TEST_F(Sim, RunsEndByThemselves) {
  // The time bound ends sessions with a MsgDisconnect.
  dvrsim::DvrSimOptions bounded;
  bounded.maxRunTime = 400ms;
  auto& sim = Start(bounded);
  ScriptedPeer client;
  Connect(client);
  ASSERT_TRUE(client.ReceiveType(telvista::MsgDisconnect, 3s));
  EXPECT_TRUE(sim.WaitEnded(2s));

  // An abrupt end stops everything without a word.
  dvrsim::DvrSimOptions abrupt;
  abrupt.faults.abruptEndAfter = 0.3;
  auto& dead = Start(abrupt);
  ScriptedPeer other;
  Connect(other);
  ASSERT_TRUE(other.ReceiveType(telvista::MsgStream));
  EXPECT_TRUE(dead.WaitEnded(3s));
  for (std::string d = other.Receive(300ms); !d.empty(); d = other.Receive(300ms))
    EXPECT_NE(TypeOf(d), telvista::MsgDisconnect);
  dead.Stop();
  EXPECT_TRUE(other.Receive(300ms).empty());
}

TEST_F(Sim, ServesOnLoopbackOnly) {
  dvrsim::DvrSimOptions options;
  options.address = "10.0.0.1";
  dvrsim::DvrSim sim(options);
  EXPECT_FALSE(sim.Start());
  EXPECT_EQ(sim.Log().TotalSent(), 0u);
  EXPECT_FALSE(dvrsim::IsLoopback(telvista::MakeAddress("10.1.2.3", 9100)));
  EXPECT_TRUE(dvrsim::IsLoopback(telvista::MakeAddress("127.0.0.2", 9100)));
}

}  // namespace
}  // namespace link_test
