// The day's index of real recordings made at test time: lengths from the time stamps at both
// ends (checked against the media library's own index of the same file), the files of a day
// on every fixed drive, and the cache that makes the second look read no recording.
#include "player/timeline/day_index.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/paths.h"
#include "tests/library/store_fixture.h"
#include "tests/timeline/ts_edit.h"
#include "tkl_player/TKL_Player.h"
#include "tools/mediasource/media_source.h"

namespace {

using namespace timeline;
using testing_support::ReadBytes;
using testing_support::WriteBytes;
namespace fs = std::filesystem;
using Kind = RecordingTimes::Kind;

class DayIndexTest : public library_test::StoreTest {
 protected:
  // A recording of `seconds` (CIF, 25 fps, a key frame every second) at a Windows path.
  std::string Record(const std::string& winPath, double seconds, bool audio = false) {
    mediasource::SourceConfig config;
    config.width = 176;
    config.height = 144;
    config.audio = audio ? mediasource::Audio::kAac : mediasource::Audio::kNone;
    const fs::path host = Host(winPath);
    fs::create_directories(host.parent_path());
    std::string error;
    EXPECT_TRUE(mediasource::WriteRecording(config, seconds, host, &error)) << error;
    return ReadBytes(host);
  }

  // The length the media library gives the file, in milliseconds (0 when it refuses it).
  static uint32_t PlayerLength(const fs::path& host) {
    const int32_t h = RODIVODOD_CreatePlayer(5, 0);
    const auto win = platform::WinPath(host);
    uint32_t ms = 0;
    if (win && RODIVODOD_FileOpen(h, win->c_str())) ms = RODIVODOD_FileGetTotalTime(h);
    RODIVODOD_ReleasePlayer(h);
    return ms;
  }
};

TEST_F(DayIndexTest, ProbedLengthIsThePlayersForWholeCutWrappedAndCrashedRecordings) {
  const std::string whole = Record("C:\\work\\whole.Mp4", 6, true);
  const std::vector<size_t> pes = timeline_test::VideoPesStarts(whole);
  ASSERT_GE(pes.size(), 150u);

  struct Case {
    const char* name;
    std::string bytes;
    Kind kind;
    int64_t leadMs;  // -1: not checked
  };
  std::vector<Case> cases;
  cases.push_back({"whole", whole, Kind::kTimed, 0});
  // Begins at picture 10: the first key frame (picture 25) comes 600 ms later.
  cases.push_back(
      {"starts mid-GOP", whole.substr(0, 1024) + whole.substr(pes[10]), Kind::kTimed, 600});
  // Cut by a crash in the middle of a packet.
  cases.push_back({"crashed", whole.substr(0, whole.size() * 7 / 10 + 77), Kind::kTimed, 0});
  std::string wrapped = whole;
  timeline_test::ShiftTimeStamps(wrapped, (int64_t{1} << 33) - 90000);  // wraps after 1 s
  cases.push_back({"wrapping", wrapped, Kind::kTimed, 0});
  // 40 MB of null packets in the middle: the probe still reads only the two ends.
  std::string padded = whole.substr(0, pes[75]);
  std::string null(188, '\xff');
  null[0] = 0x47, null[1] = 0x1f, null[2] = '\xff', null[3] = 0x10;
  for (int i = 0; i < 40 * 1024 * 1024 / 188; ++i) padded += null;
  padded += whole.substr(pes[75]);
  cases.push_back({"large", padded, Kind::kTimed, 0});
  std::string jumping = whole;
  timeline_test::ShiftTimeStamps(jumping, int64_t{90000} * 3600 * 5, pes[100]);
  cases.push_back({"jumps five hours", jumping, Kind::kUntimed, -1});
  std::string stripped = whole;
  timeline_test::StripTimeStamps(stripped);
  cases.push_back({"no time stamps", stripped, Kind::kUntimed, -1});
  cases.push_back({"random bytes", library_test::Pattern(300000), Kind::kUnreadable, -1});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path host = Host(std::string("C:\\work\\") + c.name + ".Mp4");
    WriteBytes(host, c.bytes);
    const RecordingTimes t = ProbeRecordingTimes(host);
    EXPECT_EQ(t.kind, c.kind);
    EXPECT_EQ(t.frameMs, 40);
    EXPECT_LE(t.bytesRead, 1024u * 1024 + 256 * 1024);
    if (c.leadMs >= 0) {
      EXPECT_EQ(t.leadMs, c.leadMs);
    }
    if (c.kind == Kind::kTimed) {
      // From the first key frame to the end of the last picture, as the player counts it.
      EXPECT_EQ(static_cast<uint32_t>(t.lastFrameMs + t.frameMs), PlayerLength(host));
    }
  }
  EXPECT_EQ(ProbeRecordingTimes(Host("C:\\work\\whole.Mp4")).lastFrameMs, 5960);
  EXPECT_LE(ProbeRecordingTimes(Host("C:\\work\\large.Mp4")).bytesRead, 64u * 1024 + 256 * 1024);
}

TEST_F(DayIndexTest, ListsTheDayOnEveryFixedDriveAndTheCacheSparesTheSecondLook) {
  Record("C:\\NexrecFile\\20261212\\01100000.Mp4", 4);
  Record("D:\\NexrecFile\\20261212\\01100002.mp4", 2);
  Record("D:\\NexrecFile\\20261212\\16235959.MP4", 2);
  Record("E:\\NexrecFile\\20261212\\02100000.Mp4", 2);  // removable: not searched
  Record("C:\\NexrecFile\\20261212\\0210000.Mp4", 2);   // not a recording name
  WriteBytes(Host("C:\\NexrecFile\\20261212\\03100000.Mp4"), library_test::Pattern(5000));
  Record("C:\\NexrecFile\\20261213\\01100000.Mp4", 2);  // another day

  const Day day{2026, 12, 12};
  const auto cacheFile = CacheFileOfDay(2026, 12, 12);
  ASSERT_TRUE(cacheFile);
  TimesCache cache(*cacheFile);
  cache.Load();

  DayIndex index = ListDay(day, &cache);
  ASSERT_EQ(index.Files().size(), 4u);
  EXPECT_EQ(index.Unprobed(), 4u);
  EXPECT_EQ(ProbeDay(index, &cache), 4u);
  EXPECT_TRUE(cache.Save());

  struct Want {
    const char* path;
    int channel;
    int64_t start, end;
    bool playable;
  } want[] = {
      {"C:\\NexrecFile\\20261212\\01100000.Mp4", 1, 36000000, 36004000, true},
      {"D:\\NexrecFile\\20261212\\01100002.mp4", 1, 36002000, 36004000, true},
      {"C:\\NexrecFile\\20261212\\03100000.Mp4", 3, 36000000, -1, false},
      {"D:\\NexrecFile\\20261212\\16235959.MP4", 16, 86399000, 86401000, true},
  };
  for (size_t i = 0; i < 4; ++i) {
    const DayFile& f = index.Files()[i];
    SCOPED_TRACE(f.path);
    EXPECT_EQ(f.path, want[i].path);
    EXPECT_EQ(f.channel, want[i].channel);
    EXPECT_EQ(f.startMs, want[i].start);
    EXPECT_EQ(f.Playable(), want[i].playable);
    if (want[i].end >= 0) {
      EXPECT_EQ(f.endMs, want[i].end);
      EXPECT_FALSE(f.estimated);
    }
  }
  EXPECT_EQ(index.EndMs(), 86401000);  // the last recording runs past midnight

  // Second look: everything from the cache.
  TimesCache again(*cacheFile);
  again.Load();
  EXPECT_EQ(again.Size(), 4u);
  DayIndex second = ListDay(day, &again);
  EXPECT_EQ(second.Unprobed(), 0u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(second.Files()[i].endMs, index.Files()[i].endMs);

  // A recording that grew (still being written) is probed again, the others are not.
  Record("C:\\NexrecFile\\20261212\\01100000.Mp4", 5);
  DayIndex third = ListDay(day, &again);
  EXPECT_EQ(third.Unprobed(), 1u);
  EXPECT_EQ(ProbeDay(third, &again), 1u);
  EXPECT_EQ(third.Files()[0].endMs, 36005000);
}

TEST(TimesCacheFile, KeepsEntriesAcrossRunsAndDropsDamagedLines) {
  testing_support::TempPrefix prefix;
  const fs::path file = prefix.Root() / "cache.txt";
  TimesCache cache(file);
  RecordingTimes t;
  t.kind = Kind::kTimed;
  t.leadMs = 120;
  t.lastFrameMs = 1799960;
  cache.Put("C:\\NexrecFile\\20261212\\01100000.Mp4", {470000000, 1234567890123}, t);
  cache.Put("D:\\NexrecFile\\20261212\\02100000.Mp4", {5, 7}, RecordingTimes{Kind::kUntimed});
  ASSERT_TRUE(cache.Save());
  std::ofstream(file, std::ios::app) << "T 1 2\nQ 0 0 40 1 1 C:\\x\n\n";

  TimesCache loaded(file);
  loaded.Load();
  EXPECT_EQ(loaded.Size(), 2u);
  EXPECT_EQ(loaded.Find("C:\\NexrecFile\\20261212\\01100000.Mp4", {470000000, 1234567890123}), t);
  EXPECT_FALSE(loaded.Find("C:\\NexrecFile\\20261212\\01100000.Mp4", {470000001, 1234567890123}));
  EXPECT_EQ(loaded.Find("D:\\NexrecFile\\20261212\\02100000.Mp4", {5, 7})->kind, Kind::kUntimed);
  EXPECT_FALSE(loaded.Changed());

  WriteBytes(file, "something else\n");
  loaded.Load();
  EXPECT_EQ(loaded.Size(), 0u);
}

}  // namespace
