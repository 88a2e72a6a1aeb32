/*
 * A test fixture that makes a fresh settings record live, sets the fake clock to 2006-12-13
 * 10:00:00 and attaches one ChannelLink for window index 0. TearDown destroys the link before the
 * simulator and only then clears the live settings. The helpers poll conditions every millisecond,
 * start dvr-sim on free loopback ports, and read the day's event log named from the fake clock.
 * They also rebuild, from dvr-sim's send log, the header and payloads the link should have
 * recorded.
 */
#include "tests/link/link_fixture.h"

#include <cstring>
#include <thread>

#include "control/link/link_datagram.h"
#include "control/settings/settings_store.h"
#include "platform/clock.h"

namespace link_test {

// The condition is always tested at least once, even with a zero timeout. After the deadline
// passes, false is returned without a final test.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

void LinkFixture::SetUp() {
  telvista::LoadSettings(config_);
  std::filesystem::create_directories(prefix_.Host(config_.DataFolder));
  telvista::SetLiveSettings(&config_);
  // The fixed date also names the log file that LogLines reads.
  platform::SetFakeLocalTime(platform::MakeLocalTime(2006, 12, 13, 10, 0, 0));
  link_ = std::make_unique<telvista::ChannelLink>();
  link_->WindowIndex = 0;
  link_->VideoWindow = &window_;
  // Nothing in these tests listens at the default address; every test points the window at
  // its own loopback peer.
  std::strcpy(Channel().ServerIP, "127.0.0.1");
  Channel().ServerPort = 9;
  // Room for a second or more of stream while a loaded machine holds the worker up.
  Channel().BuffSize = 1024;
}

void LinkFixture::TearDown() {
  link_.reset();  // ends the worker before the settings and the peer go
  // The simulator goes after the link, so the worker never talks to a peer that is gone.
  sim_.reset();
  telvista::SetLiveSettings(nullptr);
}

dvrsim::DvrSimOptions LinkFixture::PictureSim() {
  dvrsim::PictureOptions picture;
  picture.width = 176;
  picture.height = 144;
  dvrsim::DvrSimOptions options;
  options.source = dvrsim::PictureSourceFactory(picture);
  return options;
}

dvrsim::DvrSim& LinkFixture::StartSim(dvrsim::DvrSimOptions options) {
  // Port 0 lets the simulator pick free ports, so ChannelPort and LocatePort are only meaningful
  // after Start.
  options.basePort = 0;
  if (options.locate) options.locatePort = 0;
  // No test gets a simulator run time above 60 s.
  options.maxRunTime = std::min<std::chrono::milliseconds>(options.maxRunTime, 60s);
  sim_ = std::make_unique<dvrsim::DvrSim>(std::move(options));
  EXPECT_TRUE(sim_->Start());
  return *sim_;
}

void LinkFixture::PointAt(uint16_t port, const char* password) {
  std::strcpy(Channel().ServerIP, "127.0.0.1");
  Channel().ServerPort = port;
  // snprintf with the field's size cuts a long password to fit and always ends it with a NUL.
  std::snprintf(Channel().ServerPwd, sizeof Channel().ServerPwd, "%s", password);
}

void LinkFixture::ConnectAndStream() {
  // A failing ASSERT here returns only from this helper; the calling test then goes on.
  ASSERT_TRUE(link_->Connect());
  ASSERT_TRUE(WaitUntil([&] { return link_->Streaming.load() == 1; }));
}

void LinkFixture::WaitIdle() {
  ASSERT_TRUE(WaitUntil([&] { return link_->WorkerActive.load() == 0; }));
}

std::vector<std::string> LinkFixture::LogLines() const {
  win::SYSTEMTIME now;
  win::GetLocalTime(&now);
  char name[32];
  // The name follows the fake clock, so after advancing past midnight the next day's file is read.
  std::snprintf(name, sizeof name, "\\SysLogs\\%04d%02d%02d.log", now.wYear, now.wMonth, now.wDay);
  std::string text =
      testing_support::ReadBytes(prefix_.Host(config_.DataFolder + std::string(name)));
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    // Drops the 9-character "HH:MM:SS " stamp; a shorter line is kept whole.
    lines.push_back(line.size() >= 9 ? line.substr(9) : line);
    // Skips the CRLF. A trailing CRLF therefore adds no empty last line.
    pos = end + 2;
  }
  return lines;
}

bool LinkFixture::WaitForLogLine(const std::string& line, std::chrono::milliseconds timeout) const {
  return WaitUntil([&] { return CountLines(line) > 0; }, timeout);
}

size_t LinkFixture::CountLines(const std::string& line) const {
  size_t n = 0;
  for (const std::string& l : LogLines()) n += l == line;
  return n;
}

::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  // at ends at the first differing offset, or at the shorter length when one string is a prefix of
  // the other.
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  if (at == actual.size() && at == expected.size()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual.size() << " bytes against " << expected.size()
                                       << " expected, first difference at offset " << at;
}

SentStream StreamAfterHeader(const dvrsim::DvrSim& sim, int channel, int n) {
  SentStream out;
  int headers = 0;
  std::string assembling;
  for (const dvrsim::SentDatagram& d : sim.Log().Datagrams(channel)) {
    // Skips the 8-byte Type and Length header that each sent datagram begins with.
    const char* data = reinterpret_cast<const char*>(d.bytes.data()) + 8;
    if (d.type == telvista::MsgHeader) {
      assembling.append(data, static_cast<size_t>(d.length));
      // Header fragments are joined until they reach exactly kStreamHeaderSize; only then does a
      // header count.
      if (assembling.size() == telvista::kStreamHeaderSize) {
        ++headers;
        // The n-th header opens the file; later ones are written into it where they arrive.
        if (headers == n) out.header = assembling;
        if (headers > n) out.payloads += assembling;
        assembling.clear();
      }
    } else if (d.type == telvista::MsgStream && headers >= n) {
      out.payloads.append(data, static_cast<size_t>(d.length));
      ++out.datagrams;
    } else if (d.type == telvista::MsgDisconnect && headers >= n) {
      break;
    }
  }
  return out;
}

}  // namespace link_test
