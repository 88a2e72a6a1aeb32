// Synchronized playback with real recordings whose pictures carry their own frame number,
// started at different times on different channels and drives: after seeks and single steps
// every pane shows exactly the frame whose time is the latest not after the clock, and a
// channel crosses from one file into the next without showing a frame twice or leaving one
// out. The clock is moved by the test (a stopped clock set to each time), never by sleeping.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "player/timeline/day_index.h"
#include "player/timeline/sync_panes.h"
#include "tests/support/temp_prefix.h"
#include "tests/timeline/coded_media.h"
#include "tkl_player/TKL_PlayerExt.h"

namespace {

using namespace timeline;
using timeline_test::CodedWindow;
using timeline_test::MakeCodedRecording;

constexpr int64_t kTen = 10 * 3600 * 1000;  // 10:00:00

struct Channel {
  int channel;
  int64_t startMs;
  int firstNumber;
  int64_t lengthMs;
};

class SyncPlayback : public ::testing::Test {
 protected:
  // Channel 1: two files end to end (10:00:00 and 10:00:10, numbers running on); channel 2
  // from 10:00:03; channel 3 on drive D: from 10:00:07 with two-second groups of pictures.
  SyncPlayback() {
    prefix_.MapDrive('D', platform::DriveType::Fixed);
    for (const char* name :
         {"C:\\NexrecFile\\20261212\\01100000.Mp4", "C:\\NexrecFile\\20261212\\01100010.Mp4",
          "C:\\NexrecFile\\20261212\\02100003.Mp4", "D:\\NexrecFile\\20261212\\03100007.Mp4"}) {
      const std::filesystem::path host = prefix_.Host(name);
      std::filesystem::create_directories(host.parent_path());
      std::filesystem::copy_file(Made() / host.filename(), host);
    }
    DayIndex index = ListDay(Day{2026, 12, 12}, nullptr);
    ProbeDay(index, nullptr);
    transport_.SetDay(index);
    for (int c : {1, 2, 3}) transport_.Tick(c);
    panes_ = std::make_unique<SyncPanes>(
        std::array<platform::Window*, kPanes>{&windows_[0], &windows_[1], &windows_[2]});
  }
  ~SyncPlayback() override { panes_.reset(); }

  // The recordings are made once for all tests of the binary.
  static const std::filesystem::path& Made() {
    static const std::filesystem::path dir = [] {
      char name[] = "/tmp/timeline-sync-XXXXXX";
      const std::filesystem::path d = mkdtemp(name);
      MakeCodedRecording(d / "01100000.Mp4", 0, 10);
      MakeCodedRecording(d / "01100010.Mp4", 250, 10);
      MakeCodedRecording(d / "02100003.Mp4", 1000, 10);
      MakeCodedRecording(d / "03100007.Mp4", 5000, 6, 50);
      return d;
    }();
    return dir;
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    std::filesystem::remove_all(Made(), ec);
  }

  // The number channel c's pane must show at clock time t, -1 for none.
  static int Expected(int c, int64_t t) {
    for (const Channel& ch : kChannelsMade)
      if (ch.channel == c && t >= ch.startMs && t < ch.startMs + ch.lengthMs)
        return ch.firstNumber + static_cast<int>((t - ch.startMs) / 40);
    return -1;
  }

  // What the UI does after a transport command: the library's clock, then updates until
  // every pane shows its frame for the clock (bounded).
  ::testing::AssertionResult Settle() {
    panes_->SyncClock(transport_.Clock());
    const int64_t t = transport_.NowMs();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (true) {
      panes_->Update(transport_, kChannelsOfPanes);
      bool all = true;
      for (int p = 0; p < 3; ++p) all = all && windows_[p].Last() == Expected(p + 1, t);
      if (all) return ::testing::AssertionSuccess();
      if (std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    auto failure = ::testing::AssertionFailure() << "at " << t;
    for (int p = 0; p < 3; ++p)
      failure << " ch" << p + 1 << " shows " << windows_[p].Last() << " wants "
              << Expected(p + 1, t);
    return failure;
  }

  static constexpr Channel kChannelsMade[] = {
      {1, kTen, 0, 20000}, {2, kTen + 3000, 1000, 10000}, {3, kTen + 7000, 5000, 6000}};
  static constexpr std::array<int, kPanes> kChannelsOfPanes = {1, 2, 3, 0, 0, 0, 0, 0, 0};

  testing_support::TempPrefix prefix_;
  Transport transport_;
  std::array<CodedWindow, 3> windows_;
  std::unique_ptr<SyncPanes> panes_;
};

TEST_F(SyncPlayback, EveryPaneShowsTheFrameAtTheClockAfterSeeksAndSteps) {
  EXPECT_EQ(transport_.NowMs(), kTen);  // the day opens at its first recording
  ASSERT_TRUE(Settle());

  for (int64_t t : {kTen + 5123, kTen + 8999, kTen + 2, kTen + 12345, kTen + 7000}) {
    transport_.Seek(t);
    ASSERT_TRUE(Settle());
    for (int p = 0; p < 3; ++p) {
      const auto shown = panes_->ShownTime(p);
      if (Expected(p + 1, t) < 0) continue;
      ASSERT_TRUE(shown) << p;
      EXPECT_LE(*shown, t);
      EXPECT_GT(*shown, t - 40);
    }
  }

  // Steps go by the selected pane's channel: channel 3, whose groups are two seconds long.
  transport_.Seek(kTen + 8999);
  ASSERT_TRUE(Settle());
  transport_.SetReference(3);
  const int64_t want[] = {9000, 9040, 9080, 9040, 9000, 8960, 8920, 8880};
  for (int i = 0; i < 8; ++i) {
    if (i < 3)
      transport_.StepForward(panes_.get());
    else
      transport_.StepBack(panes_.get());
    EXPECT_EQ(transport_.NowMs(), kTen + want[i]) << i;
    ASSERT_TRUE(Settle()) << i;
  }
  EXPECT_FALSE(transport_.Playing());

  // Channel 1 steps across its file boundary both ways.
  transport_.SetReference(1);
  transport_.Seek(kTen + 9960);
  ASSERT_TRUE(Settle());
  transport_.StepForward(panes_.get());
  EXPECT_EQ(transport_.NowMs(), kTen + 10000);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(windows_[0].Last(), 250);
  transport_.StepBack(panes_.get());
  EXPECT_EQ(transport_.NowMs(), kTen + 9960);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(windows_[0].Last(), 249);
}

TEST_F(SyncPlayback, CrossesIntoTheNextFileWithEveryFrameShownOnceAtOneTimes) {
  // A clock that goes as at 1x, in 10 ms moves: each frame is due at exactly one move.
  transport_.Seek(kTen + 8000);
  ASSERT_TRUE(Settle());
  windows_[0].Forget();
  for (int64_t t = kTen + 8010; t <= kTen + 12000; t += 10) {
    transport_.Seek(t);
    ASSERT_TRUE(Settle());
  }
  std::vector<int> want;
  for (int n = 201; n <= 300; ++n) want.push_back(n);
  EXPECT_EQ(windows_[0].Numbers(), want);
}

TEST_F(SyncPlayback, ARunningClockCrossesFilesWithoutGoingBackOrRepeating) {
  transport_.Seek(kTen + 9500);
  ASSERT_TRUE(Settle());
  windows_[0].Forget();
  transport_.Play();
  panes_->SyncClock(transport_.Clock());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (transport_.NowMs() < kTen + 11000 && std::chrono::steady_clock::now() < deadline) {
    transport_.Update();
    panes_->Update(transport_, kChannelsOfPanes);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  transport_.Pause();
  panes_->SyncClock(transport_.Clock());
  const std::vector<int> seen = windows_[0].Numbers();
  ASSERT_FALSE(seen.empty());
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]) << i;
  EXPECT_GE(seen.back(), 262);  // into the second file
  EXPECT_LE(seen.front(), 240);
}

// A recording that is still being written: its span grows while the pane plays it. The
// player goes on with the new span while the new end lies within what it read, and a new
// one opens the file when it has grown past that.
TEST_F(SyncPlayback, ARecordingThatGrowsKeepsItsPlayerUntilItOutgrowsWhatItRead) {
  const std::filesystem::path host = prefix_.Host("C:\\NexrecFile\\20261212\\02100003.Mp4");
  const std::string whole = testing_support::ReadBytes(host);
  const size_t second = (whole.size() - 1024) / 10 / 188 * 188;  // about a second's bytes
  size_t written = 0;
  const auto grow = [&](size_t to) {
    std::ofstream out(host, std::ios::binary | (written == 0 ? std::ios::trunc : std::ios::app));
    out.write(whole.data() + written, static_cast<std::streamsize>(to - written));
    out.close();
    written = to;
    DayIndex index = ListDay(Day{2026, 12, 12}, nullptr);
    ProbeDay(index, nullptr);
    transport_.UpdateIndex(index);
  };
  grow(1024 + 4 * second);  // about 4 s recorded
  transport_.Seek(kTen + 4000);
  ASSERT_TRUE(Settle());
  const int32_t first = panes_->ShownPlayer(1);
  ASSERT_GE(first, 0);

  grow(1024 + 4 * second + second / 2);  // half a second more: the same player goes on
  transport_.Seek(kTen + 5000);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(panes_->ShownPlayer(1), first);

  grow(whole.size());  // the rest: past what the first player read
  transport_.Seek(kTen + 11000);
  ASSERT_TRUE(Settle());
  EXPECT_NE(panes_->ShownPlayer(1), first);
}

}  // namespace
