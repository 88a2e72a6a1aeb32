#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/paths.h"
#include "tests/support/temp_prefix.h"

namespace {

using testing_support::ReadBytes;
using testing_support::TempPrefix;
using testing_support::WriteBytes;

TEST(Gbk, RoundTripsChineseAndKeepsAscii) {
  const std::string gbk = "远程监控1";  // compiled as GBK bytes
  EXPECT_EQ(gbk, std::string("\xD4\xB6\xB3\xCC\xBC\xE0\xBF\xD8"
                             "1"));
  EXPECT_EQ(platform::GbkToUtf8(gbk),
            "\xE8\xBF\x9C\xE7\xA8\x8B\xE7\x9B\x91\xE6\x8E\xA7"
            "1");
  EXPECT_EQ(platform::Utf8ToGbk(platform::GbkToUtf8(gbk)), gbk);
  EXPECT_EQ(platform::GbkToUtf8("plain"), "plain");
  // A lone lead byte cannot be converted; it becomes '?' instead of losing the text.
  EXPECT_EQ(platform::GbkToUtf8("a\xD4"), "a?");
}

TEST(Paths, DriveLettersAndCaseInsensitiveLookup) {
  TempPrefix prefix;
  WriteBytes(prefix.DriveC() / "NexrecFile" / "20061213" / "12090000.Mp4", "x");
  auto p = platform::HostPath("c:\\nexrecfile\\20061213\\12090000.MP4");
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, prefix.DriveC() / "NexrecFile" / "20061213" / "12090000.Mp4");
  // Missing components keep the case given, so creation uses the caller's name.
  EXPECT_EQ(*platform::HostPath("C:/NEXRECFILE/New\\File.txt"),
            prefix.DriveC() / "NexrecFile" / "New" / "File.txt");
  EXPECT_FALSE(platform::HostPath("Q:\\x"));
  auto d = prefix.MapDrive('D', platform::DriveType::Fixed);
  EXPECT_EQ(*platform::HostPath("D:\\a"), d / "a");
  EXPECT_EQ(*platform::WinPath(d / "a" / "b.mp4"), "D:\\a\\b.mp4");
}

TEST(Paths, ChineseNamesTranslateToUtf8HostNames) {
  TempPrefix prefix;
  ASSERT_TRUE(win::CreateDirectoryA("C:\\录像"));
  EXPECT_TRUE(std::filesystem::is_directory(prefix.DriveC() / "\xE5\xBD\x95\xE5\x83\x8F"));
  EXPECT_EQ(win::GetFileAttributesA("C:\\录像"), win::FILE_ATTRIBUTE_DIRECTORY);
}

TEST(Files, AttributesAndOneLevelDirectoryCreation) {
  TempPrefix prefix;
  EXPECT_EQ(win::GetFileAttributesA("C:\\Windows\\System32"), 0x10u);
  EXPECT_EQ(win::GetFileAttributesA("C:\\missing"), win::INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(win::GetFileAttributesA("R:\\"), win::INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(win::CreateDirectoryA("C:\\a\\b"));  // parent missing: one level only
  EXPECT_TRUE(win::CreateDirectoryA("C:\\a"));
  EXPECT_FALSE(win::CreateDirectoryA("C:\\A"));  // exists (case-insensitively)
  EXPECT_TRUE(win::CreateDirectoryA("C:\\a\\b"));
  ASSERT_TRUE(win::AppendToFile("C:\\a\\f.txt", "one"));
  ASSERT_TRUE(win::AppendToFile("C:\\A\\F.TXT", "two"));
  EXPECT_EQ(ReadBytes(prefix.DriveC() / "a" / "f.txt"), "onetwo");
  EXPECT_EQ(win::GetFileAttributesA("C:\\a\\f.txt"), win::FILE_ATTRIBUTE_NORMAL);
  EXPECT_FALSE(win::DeleteFileA("C:\\a\\b"));  // a directory is not a file
  EXPECT_TRUE(win::DeleteFileA("C:\\a\\F.txt"));
  EXPECT_FALSE(win::DeleteFileA("C:\\a\\f.txt"));
}

TEST(Files, FindMatchesPatternsWithoutRegardToCase) {
  TempPrefix prefix;
  auto dir = prefix.DriveC() / "NexrecFile" / "20061213";
  for (const char* n : {"01090000.Mp4", "01100000.mp4", "10090000.Mp4", "0109.mp4", "notes.txt"})
    WriteBytes(dir / n, "1234");
  std::filesystem::create_directories(prefix.DriveC() / "NexrecFile" / "2006121");
  struct Case {
    const char* pattern;
    std::vector<std::string> names;
  } cases[] = {
      {"C:\\NexrecFile\\20061213\\01??????.mp4", {"01090000.Mp4", "01100000.mp4"}},
      {"C:\\NexrecFile\\20061213\\01*.mp4", {"0109.mp4", "01090000.Mp4", "01100000.mp4"}},
      {"C:\\NexrecFile\\20061213\\*.MP4",
       {"0109.mp4", "01090000.Mp4", "01100000.mp4", "10090000.Mp4"}},
      {"C:\\NexrecFile\\20061213\\*.*",
       {"0109.mp4", "01090000.Mp4", "01100000.mp4", "10090000.Mp4", "notes.txt"}},
      {"c:\\nexrecfile\\2???????", {"20061213"}},
      {"C:\\NexrecFile\\missing\\*.mp4", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& f : win::FindFiles(c.pattern)) got.push_back(f.name);
    EXPECT_EQ(got, c.names) << c.pattern;
  }
  auto found = win::FindFiles("C:\\NexrecFile\\*");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1].attributes, win::FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(win::FindFiles("C:\\NexrecFile\\20061213\\notes.txt")[0].size, 4u);
  EXPECT_TRUE(win::MatchPattern("?.txt", "录.txt"));  // one character, two GBK bytes
}

TEST(Files, DriveStringsInTheirHundredByteForm) {
  TempPrefix prefix;
  prefix.MapDrive('E', platform::DriveType::Removable);
  prefix.MapDrive('D', platform::DriveType::Fixed);
  char buf[100];
  std::memset(buf, 'x', sizeof buf);
  unsigned n = win::GetLogicalDriveStringsA(sizeof buf, buf);
  ASSERT_EQ(n, 12u);
  EXPECT_EQ(std::string(buf, 13), std::string("C:\\\0D:\\\0E:\\\0\0", 13));
  EXPECT_EQ(win::GetLogicalDriveStringsA(5, buf), 13u);  // too small: size needed
  EXPECT_EQ(win::GetDriveTypeA("C:\\"), win::DRIVE_FIXED);
  EXPECT_EQ(win::GetDriveTypeA("E:\\"), win::DRIVE_REMOVABLE);
  EXPECT_EQ(win::GetDriveTypeA("F:\\"), win::DRIVE_NO_ROOT_DIR);
  char sys[260];
  EXPECT_EQ(win::GetSystemDirectoryA(sys, sizeof sys), 19u);
  EXPECT_STREQ(sys, "C:\\Windows\\System32");
  // The mapping persists in the prefix for other processes.
  platform::Prefix::UsePrefix(prefix.Root());
  EXPECT_EQ(win::GetDriveTypeA("D:\\"), win::DRIVE_FIXED);
}

TEST(Files, CopyNeverOverwritesAndReportsProgress) {
  TempPrefix prefix;
  std::string data(3 << 20, 'a');
  for (size_t i = 0; i < data.size(); i += 4096) data[i] = static_cast<char>(i / 4096);
  WriteBytes(prefix.DriveC() / "src.mp4", data);
  WriteBytes(prefix.DriveC() / "old.mp4", "keep");
  uint64_t last = 0;
  int calls = 0;
  auto progress = [&](uint64_t copied, uint64_t total) {
    EXPECT_EQ(total, data.size());
    last = copied;
    ++calls;
    return true;
  };
  EXPECT_EQ(win::CopyFileExA("C:\\src.mp4", "C:\\dst.mp4", true, progress), win::CopyResult::Ok);
  EXPECT_EQ(last, data.size());
  EXPECT_GE(calls, 2);
  EXPECT_EQ(ReadBytes(prefix.DriveC() / "dst.mp4"), data);
  EXPECT_EQ(win::CopyFileExA("C:\\src.mp4", "C:\\old.mp4", true), win::CopyResult::TargetExists);
  EXPECT_EQ(ReadBytes(prefix.DriveC() / "old.mp4"), "keep");
  EXPECT_EQ(win::CopyFileExA("C:\\none.mp4", "C:\\x.mp4", true), win::CopyResult::SourceMissing);
  std::atomic<bool> cancel{true};
  EXPECT_EQ(win::CopyFileExA("C:\\src.mp4", "C:\\c.mp4", true, {}, &cancel),
            win::CopyResult::Cancelled);
  EXPECT_FALSE(std::filesystem::exists(prefix.DriveC() / "c.mp4"));  // partial target removed
}

TEST(Clock, SettableClockGivesAllEightFields) {
  platform::SetFakeLocalTime(platform::MakeLocalTime(2006, 12, 31, 23, 59, 59, 500));
  win::SYSTEMTIME t{};
  win::GetLocalTime(&t);
  EXPECT_EQ(t.wYear, 2006);
  EXPECT_EQ(t.wDayOfWeek, 0);  // a Sunday
  EXPECT_EQ(t.wMilliseconds, 500);
  platform::AdvanceFakeClock(std::chrono::milliseconds(600));
  win::GetLocalTime(&t);
  EXPECT_EQ(t.wYear, 2007);
  EXPECT_EQ(t.wMonth, 1);
  EXPECT_EQ(t.wDay, 1);
  EXPECT_EQ(t.wDayOfWeek, 1);
  EXPECT_EQ(t.wHour, 0);
  EXPECT_EQ(t.wSecond, 0);
  EXPECT_EQ(t.wMilliseconds, 100);
  platform::UseRealClock();
  win::GetLocalTime(&t);
  EXPECT_GE(t.wYear, 2024);
}

}  // namespace
