// A live settings record over a fresh prefix with its DataFolder, the clock set to a known
// moment, and one link attached to a pane window; helpers to point the link at a peer, wait
// for conditions and read the day's event log.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/link/channel_link.h"
#include "control/settings/settings_records.h"
#include "platform/window.h"
#include "tests/support/temp_prefix.h"
#include "tools/dvr_sim/dvr_sim.h"

namespace link_test {

using namespace std::chrono_literals;

// A pane window that remembers its invalidations.
class PaneWindow : public platform::Window {
 public:
  bool PostMessage(uint32_t, uintptr_t, intptr_t) override { return true; }
  void Invalidate(bool erase) override {
    ++invalidations;
    if (erase) ++erasing;
  }
  std::atomic<int> invalidations{0};
  std::atomic<int> erasing{0};
};

// Polls `condition` every millisecond until it holds or `timeout` passes.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s);

class LinkFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  telvista::ChannelConfig& Channel() { return config_.Channels[0]; }
  // dvr-sim options serving the media source's test picture (176 x 144, 25 fps).
  static dvrsim::DvrSimOptions PictureSim();
  // Starts dvr-sim on free loopback ports (one channel unless options say otherwise).
  dvrsim::DvrSim& StartSim(dvrsim::DvrSimOptions options = {});
  // The window's settings for a direct connection to 127.0.0.1:port.
  void PointAt(uint16_t port, const char* password = "");
  // Connects and waits until the stream is open.
  void ConnectAndStream();
  // Waits until the worker has ended.
  void WaitIdle();
  // The day's event log lines, without their "HH:MM:SS " stamps.
  std::vector<std::string> LogLines() const;
  // Waits until the log holds `line`.
  bool WaitForLogLine(const std::string& line, std::chrono::milliseconds timeout = 10s) const;
  size_t CountLines(const std::string& line) const;
  std::filesystem::path Host(const std::string& winPath) const { return prefix_.Host(winPath); }

  testing_support::TempPrefix prefix_;
  telvista::GlobalConfig config_{};
  PaneWindow window_;
  std::unique_ptr<dvrsim::DvrSim> sim_;
  std::unique_ptr<telvista::ChannelLink> link_;
};

// Equal bytes, or where they first differ.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected);

// The bytes of the stream payloads dvr-sim sent on a channel after the n-th complete header
// (n counted from 1), up to its end or its next MsgDisconnect; and that header.
struct SentStream {
  std::string header;
  std::string payloads;
  size_t datagrams = 0;
};
SentStream StreamAfterHeader(const dvrsim::DvrSim& sim, int channel, int n);

}  // namespace link_test
