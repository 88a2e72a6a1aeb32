// Loop recording and spill-over on real small drives (tmpfs mounted by the test in a mount
// namespace of its own; skipped with the reason where that cannot be done): windows record
// from dvr-sim through their links, the recorder's writer and the housekeeping thread, into
// drives a few MiB large. The media library is the link tests' double (dvr-sim's synthetic
// stream cannot be decoded, and need not be).
#include "tests/storage/small_drive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "control/link/channel_link.h"
#include "control/storage/storage_housekeeper.h"
#include "platform/clock.h"
#include "tests/link/player_double.h"
#include "tests/storage/storage_fixture.h"
#include "tools/dvr_sim/dvr_sim.h"

namespace storage_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class NoWindow : public platform::Window {
 public:
  bool PostMessage(uint32_t, uintptr_t, intptr_t) override { return true; }
  void Invalidate(bool) override {}
};

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s) {
  const auto until = Clock::now() + timeout;
  while (!condition()) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

class SmallDrives : public StorageFixture {
 protected:
  void SetUp() override {
    StorageFixture::SetUp();
    player_double::Reset();
  }
  void TearDown() override {
    links_.clear();  // each ends its recording and its writer
    telvista::SetLiveStorage(nullptr);
    if (storage_) storage_->Stop();
    sim_.reset();
    player_double::Reset();
    drives_.clear();
    StorageFixture::TearDown();
  }
  // A tmpfs of `bytes` as drive `letter`; null (the test skips) when none can be mounted.
  SmallDrive* Mount(char letter, uint64_t bytes) {
    drives_.push_back(
        std::make_unique<SmallDrive>(prefix_.MapDrive(letter, platform::DriveType::Fixed), bytes));
    return drives_.back()->Error().empty() ? drives_.back().get() : nullptr;
  }
  void StartStorage(int32_t loopRecording, int32_t reserveMB) {
    storage_ = std::make_shared<telvista::StorageHousekeeper>(
        telvista::MakeStoragePlan(config_, loopRecording, reserveMB));
    storage_->Start();
    telvista::SetLiveStorage(storage_);
    storage_->CheckNow(10s);
  }
  // `windows` links streaming dvr-sim's synthetic stream at `bitrate` each.
  void Stream(int windows, int64_t bitrate) {
    dvrsim::DvrSimOptions options;
    options.basePort = 0;
    options.channels = windows;
    options.maxRunTime = 120s;
    options.log.keepDatagrams = false;
    options.source = [bitrate](int channel) {
      return dvrsim::MakeSyntheticSource(channel, bitrate);
    };
    sim_ = std::make_unique<dvrsim::DvrSim>(options);
    ASSERT_TRUE(sim_->Start());
    for (int k = 0; k < windows; ++k) {
      telvista::ChannelConfig& c = config_.Channels[k];
      std::strcpy(c.ServerIP, "127.0.0.1");
      c.ServerPort = sim_->ChannelPort(k);
      c.ServerPwd[0] = '\0';
      c.BuffSize = 1024;
      links_.push_back(std::make_unique<telvista::ChannelLink>());
      links_[k]->WindowIndex = k;
      links_[k]->VideoWindow = &pane_;
      ASSERT_TRUE(links_[k]->Connect());
    }
    ASSERT_TRUE(WaitUntil([&] {
      for (auto& l : links_)
        if (l->Streaming.load() != 1) return false;
      return true;
    }));
  }
  void Record() {
    for (auto& l : links_) l->StartRecording();
  }
  // What the control's minute timer does, once the clock has moved on by `minutes`.
  void Rollover(int minutes) {
    platform::AdvanceFakeClock(std::chrono::minutes(minutes));
    for (auto& l : links_) l->CheckRecordingRollover();
  }
  uint64_t Sent() const {
    uint64_t n = 0;
    for (size_t k = 0; k < links_.size(); ++k) n += sim_->Log().Count(static_cast<int>(k), 3);
    return n;
  }
  // Log lines that begin with `prefix`, in order.
  std::vector<std::string> LinesStarting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& l : LogLines())
      if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l.substr(prefix.size()));
    return out;
  }
  bool WaitForLine(const std::string& line, std::chrono::milliseconds timeout = 20s) {
    return WaitUntil([&] { return CountLines(line) > 0; }, timeout);
  }
  uint64_t Size(const std::string& winPath) const {
    std::error_code ec;
    const uint64_t n = fs::file_size(prefix_.Host(winPath), ec);
    return ec ? 0 : n;
  }

  NoWindow pane_;
  std::vector<std::unique_ptr<SmallDrive>> drives_;
  std::shared_ptr<telvista::StorageHousekeeper> storage_;
  std::unique_ptr<dvrsim::DvrSim> sim_;
  std::vector<std::unique_ptr<telvista::ChannelLink>> links_;
};

constexpr const char* kDeleted = "自动删除最早的录像文件：";

TEST_F(SmallDrives, LoopRecordingGoesOnAndOnDeletingTheOldestRecordingsOnly) {
  const uint64_t kDrive = 16 * kMiB;
  if (Mount('D', kDrive) == nullptr) GTEST_SKIP() << drives_.back()->Error();
  config_.MemDisk[0] = 0;
  config_.MemDisk[1] = 1;
  config_.MemCurrentDisk = 1;
  // Six old recordings (days 10 and 11), and what is not a recording.
  std::vector<std::string> old;
  for (const char* day : {"20061210", "20061211"})
    for (int w = 1; w <= 3; ++w) {
      old.push_back(std::string("D:\\NexrecFile\\") + day + "\\0" + std::to_string(w) +
                    "100000.Mp4");
      Put(old.back(), kMiB);
    }
  const std::vector<std::string> others = {
      "D:\\NexrecFile\\20061210\\notes.txt",           "D:\\NexrecFile\\20061210\\17100000.Mp4",
      "D:\\NexrecFile\\20061210\\old\\01000000.Mp4",   "D:\\NexrecFile\\CapFile\\01100000.Mp4",
      "D:\\NexrecFile\\CapFile\\0120061213100000.bmp", "D:\\backup\\20061210\\01100000.Mp4",
  };
  for (const auto& path : others) Put(path, 64 * 1024);
  // A reserve of 6 MiB: three seconds of the stream below, room for a housekeeping pass that
  // a loaded machine holds up.
  StartStorage(1, 6);
  // Four windows at 4 Mbit/s: 2 MB a second into a 16 MiB drive.
  Stream(4, 4'000'000);
  Record();

  // Until two and a half drives' worth has been recorded, a new file every "half hour"
  // (about half a MiB per window), as the minute timer would roll them.
  const uint64_t datagrams = 5 * kDrive / 2 / 1316;
  uint64_t nextRoll = Sent() + 1600;
  while (Sent() < datagrams) {
    ASSERT_TRUE(WaitUntil([&] { return Sent() >= nextRoll; })) << Sent();
    nextRoll += 1600;
    Rollover(30);
    for (const auto& path : others) ASSERT_TRUE(Exists(path)) << path;
  }
  // The last files get some of the stream too.
  ASSERT_TRUE(WaitUntil([&] { return Sent() >= nextRoll; }));
  for (auto& l : links_) l->StopRecording();
  for (auto& l : links_) ASSERT_TRUE(l->WaitRecordingWritten(20s));

  // Nothing failed on the way, nothing was dropped, no file was taken from a writer.
  EXPECT_TRUE(LinesStarting("窗口1 写入录像文件失败").empty());
  EXPECT_TRUE(LinesStarting("窗口1 录像文件已被删除").empty());
  EXPECT_TRUE(LinesStarting("所有录像磁盘").empty());
  for (auto& l : links_) EXPECT_EQ(l->Recorder().DroppedDatagrams(), 0u);
  // The old recordings went first, then the new ones, oldest first.
  const auto deleted = LinesStarting(kDeleted);
  ASSERT_GT(deleted.size(), old.size() + 8);
  EXPECT_EQ(std::vector<std::string>(deleted.begin(), deleted.begin() + 6), old);
  // (Files of the same start time may go in any window order: one still being written out
  // when another is already closed.)
  auto age = [](const std::string& p) {  // day folder, start time
    return p.substr(p.size() - 21, 8) + p.substr(p.size() - 10, 6);
  };
  for (size_t i = 1; i < deleted.size(); ++i)
    EXPECT_LE(age(deleted[i - 1]), age(deleted[i])) << deleted[i - 1] << " then " << deleted[i];
  for (const auto& path : others) EXPECT_TRUE(Exists(path)) << path;
  // The newest files of every window are still there, the last one of each written to its
  // end.
  for (int w = 1; w <= 4; ++w) {
    win::SYSTEMTIME now;
    win::GetLocalTime(&now);
    char last[64];
    std::snprintf(last, sizeof last, "D:\\NexrecFile\\%04d%02d%02d\\%02d%02d%02d00.Mp4", now.wYear,
                  now.wMonth, now.wDay, w, now.wHour, now.wMinute);
    EXPECT_GT(Size(last), 128 * 1024u) << last;
  }
}

TEST_F(SmallDrives, NewFilesSpillOverToTheNextDriveAndComeBackAndAFailingFileContinuesThere) {
  if (Mount('D', 16 * kMiB) == nullptr) GTEST_SKIP() << drives_.back()->Error();
  if (Mount('E', 64 * kMiB) == nullptr) GTEST_SKIP() << drives_.back()->Error();
  config_.MemDisk[0] = 0;
  config_.MemDisk[1] = config_.MemDisk[2] = 1;
  config_.MemCurrentDisk = 1;
  // D: full of other things, with no recording to delete.
  const fs::path filler = drives_[0]->Fill("filler.bin", 3 * kMiB);
  StartStorage(1, 6);
  EXPECT_EQ(storage_->RecordingDrive(), 'E');
  EXPECT_EQ(LogLines().back(), "D:盘空间不足且没有可删除的录像，新的录像文件存放到E:盘");
  Stream(1, 4'000'000);
  Record();
  ASSERT_TRUE(
      WaitUntil([&] { return Size("E:\\NexrecFile\\20061213\\01100000.Mp4") > 256 * 1024; }));

  // Room on D: again: the next file goes back there.
  fs::remove(filler);
  ASSERT_TRUE(WaitForLine("新的录像文件重新存放到D:盘"));
  Rollover(30);
  const std::string onD = "D:\\NexrecFile\\20061213\\01103000.Mp4";
  ASSERT_TRUE(WaitUntil([&] { return Size(onD) > 256 * 1024; }));

  // Something else fills D: under the recording: the file is closed as it is, and recording
  // goes on in a new file on E: within 2 s.
  drives_[0]->Fill("filler.bin");
  const std::string failed = "窗口1 写入录像文件失败：" + onD;
  ASSERT_TRUE(WaitUntil([&] { return CountLines(failed) == 1; }));
  const auto failedAt = Clock::now();
  const std::string next = "窗口1 继续录像到新文件：E:\\NexrecFile\\20061213\\01103000.Mp4";
  ASSERT_TRUE(WaitUntil([&] { return CountLines(next) == 1; }, 10s));
  EXPECT_LT(Clock::now() - failedAt, 2s);
  ASSERT_TRUE(
      WaitUntil([&] { return Size("E:\\NexrecFile\\20061213\\01103000.Mp4") > 256 * 1024; }));
  // The failed file keeps what it had (D: had nothing else deletable worth the reserve).
  EXPECT_GT(Size(onD), 256 * 1024u);
  EXPECT_TRUE(LinesStarting(kDeleted).empty());
  for (auto& l : links_) l->StopRecording();
}

TEST_F(SmallDrives, RecordingResumesWithinTwoSecondsWhenSpaceComesBack) {
  if (Mount('D', 16 * kMiB) == nullptr) GTEST_SKIP() << drives_.back()->Error();
  config_.MemDisk[0] = 0;
  config_.MemDisk[1] = 1;
  config_.MemCurrentDisk = 1;
  StartStorage(0, 2);  // loop recording off: nothing of the window's is deleted
  Stream(1, 4'000'000);
  Record();
  const std::string first = "D:\\NexrecFile\\20061213\\01100000.Mp4";
  ASSERT_TRUE(WaitUntil([&] { return Size(first) > 256 * 1024; }));
  const fs::path filler = drives_[0]->Fill("filler.bin");
  ASSERT_TRUE(WaitForLine("窗口1 写入录像文件失败：" + first));
  ASSERT_TRUE(WaitForLine("所有录像磁盘都已写满或无法写入，暂时无法录像"));
  const uint64_t kept = Size(first);
  // Space comes back by other means.
  fs::remove(filler);
  const auto freedAt = Clock::now();
  const std::string next = "窗口1 继续录像到新文件：D:\\NexrecFile\\20061213\\01100001.Mp4";
  ASSERT_TRUE(WaitForLine(next, 10s));
  EXPECT_LT(Clock::now() - freedAt, 2s);
  ASSERT_TRUE(
      WaitUntil([&] { return Size("D:\\NexrecFile\\20061213\\01100001.Mp4") > 256 * 1024; }));
  EXPECT_EQ(Size(first), kept);
  for (auto& l : links_) l->StopRecording();
}

}  // namespace
}  // namespace storage_test
