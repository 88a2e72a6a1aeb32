#include "common/event_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

#include "control/settings/settings_store.h"
#include "control/settings/telvista_log.h"
#include "platform/clock.h"
#include "tests/support/temp_prefix.h"

namespace {

using testing_support::ReadBytes;
using testing_support::TempPrefix;
using testing_support::WriteBytes;

// A live settings record over a fresh prefix whose DataFolder exists.
class TelvistaLog : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&config_, 0, sizeof config_);
    telvista::LoadSettings(config_);
    telvista::SetLiveSettings(&config_);
  }
  void TearDown() override { telvista::SetLiveSettings(nullptr); }
  std::filesystem::path LogFile(const char* day) {
    return prefix_.Host(std::string(config_.DataFolder) + "\\SysLogs\\" + day + ".log");
  }
  void MakeDataFolder() { std::filesystem::create_directories(prefix_.Host(config_.DataFolder)); }

  TempPrefix prefix_;
  telvista::GlobalConfig config_;
};

TEST_F(TelvistaLog, AppendsTheStampedLineAfterExistingLines) {
  MakeDataFolder();
  WriteBytes(LogFile("20070102"), "08:00:00 earlier\r\n");
  platform::SetFakeLocalTime(platform::MakeLocalTime(2007, 1, 2, 8, 5, 9));
  telvista::LogEvent("成功启动数字监控系统");
  // 08:05:09, a blank, the message in GBK, CR LF.
  EXPECT_EQ(ReadBytes(LogFile("20070102")),
            "08:00:00 earlier\r\n"
            "08:05:09 \xB3\xC9\xB9\xA6\xC6\xF4\xB6\xAF\xCA\xFD\xD7\xD6\xBC\xE0\xBF\xD8\xCF\xB5"
            "\xCD\xB3\r\n");
}

TEST_F(TelvistaLog, FirstEventAfterMidnightStartsTheNextDaysFile) {
  MakeDataFolder();
  platform::SetFakeLocalTime(platform::MakeLocalTime(2006, 12, 31, 23, 59, 59, 900));
  telvista::LogEvent("窗口%d 连接%s", 3, "127.0.0.1");  // also creates the missing SysLogs
  platform::AdvanceFakeClock(std::chrono::milliseconds(200));
  telvista::LogEvent("窗口%d 已断开连接", 3);
  EXPECT_EQ(ReadBytes(LogFile("20061231")), "23:59:59 窗口3 连接127.0.0.1\r\n");
  EXPECT_EQ(ReadBytes(LogFile("20070101")), "00:00:00 窗口3 已断开连接\r\n");
}

TEST_F(TelvistaLog, MissingDataFolderDropsEventsSilently) {
  telvista::LogEvent("成功启动数字监控系统");
  EXPECT_FALSE(std::filesystem::exists(prefix_.Host(config_.DataFolder)));
}

TEST_F(TelvistaLog, ConcurrentWritersLeaveWholeLines) {
  MakeDataFolder();
  platform::SetFakeLocalTime(platform::MakeLocalTime(2007, 5, 6, 7, 8, 9));
  constexpr int kThreads = 8, kEvents = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kEvents; ++i)
        telvista::LogEvent("窗口%d 第%d行 %s", t + 1, i, "abcdefgh");
    });
  for (auto& th : threads) th.join();
  std::string text = ReadBytes(LogFile("20070506"));
  size_t lines = 0, pos = 0;
  std::vector<int> perThread(kThreads, 0);
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    std::string line = text.substr(pos, end - pos);
    int t = 0, i = 0;
    char tail[16] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "07:08:09 窗口%d 第%d行 %15s", &t, &i, tail), 3) << line;
    EXPECT_STREQ(tail, "abcdefgh");
    ++perThread[t - 1];
    ++lines;
    pos = end + 2;
  }
  EXPECT_EQ(lines, size_t{kThreads * kEvents});
  for (int n : perThread) EXPECT_EQ(n, kEvents);
}

TEST(EventLog, LongMessagesAreCutToTheLineBuffer) {
  std::string ascii(2000, 'a');
  std::string line = common::FormatLogLine(1, 2, 3, ascii);
  EXPECT_EQ(line.size(), 9u + 499u + 2u);
  EXPECT_LE(line.size(), common::kLogLineBuffer - 1);
  EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
  // A cut never splits a two-byte GBK character.
  std::string chinese;
  for (int i = 0; i < 300; ++i) chinese += "录";
  line = common::FormatLogLine(1, 2, 3, chinese);
  EXPECT_EQ(line.size(), 9u + 498u + 2u);
}

TEST(EventLog, PlaybackLogFollowsTheCurrentDirectory) {
  TempPrefix prefix;
  platform::SetFakeLocalTime(platform::MakeLocalTime(2007, 1, 2, 3, 4, 5));
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  for (const char* dir : {"one", "two"}) {
    auto host = prefix.Root() / dir;
    std::filesystem::create_directories(host);
    ASSERT_EQ(chdir(host.c_str()), 0);
    common::WriteEvent("SysLogs", "人工删除了录像文件：%s", dir);
  }
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(ReadBytes(prefix.Root() / "one" / "SysLogs" / "20070102.log"),
            "03:04:05 人工删除了录像文件：one\r\n");
  EXPECT_EQ(ReadBytes(prefix.Root() / "two" / "SysLogs" / "20070102.log"),
            "03:04:05 人工删除了录像文件：two\r\n");
}

}  // namespace
