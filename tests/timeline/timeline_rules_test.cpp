// Names, playlists, the master clock and the transport, on made-up days (no files).
#include <gtest/gtest.h>

#include <map>

#include "player/timeline/playlist.h"
#include "player/timeline/recording_name.h"
#include "player/timeline/transport.h"

namespace {

using namespace timeline;

// Milliseconds in an hour, a minute and a second; every time below is milliseconds from the day's
// midnight, so 9 * H is 09:00.
constexpr int64_t H = 3600 * 1000;
constexpr int64_t M = 60 * 1000;
constexpr int64_t S = 1000;

TEST(RecordingName, OnlyTwelveCharacterNamesOfChannelsOneToSixteenWithAValidTime) {
  struct Case {
    const char* name;
    int channel;
    int64_t startMs;
  } cases[] = {
      {"12090000.Mp4", 12, 9 * H}, {"01235959.MP4", 1, 23 * H + 59 * M + 59 * S},
      {"16000000.mp4", 16, 0},     {"00090000.mp4", 0, -1},  // no channel 0
      {"17090000.mp4", 0, -1},                               // no channel 17
      {"01240000.mp4", 0, -1},                               // hour 24
      {"01006000.mp4", 0, -1},                               // second 60
      {"0109000.mp4", 0, -1},                                // too short
      {"010900000.mp4", 0, -1},                              // too long
      {"0109a000.mp4", 0, -1},     {"01090000.avi", 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto n = ParseRecordingName(c.name);
    // A channel of 0 in the table marks a name that must be rejected; e.g. "01235959.MP4" gives
    // channel 1 at 86,399,000 ms.
    ASSERT_EQ(n.has_value(), c.channel != 0);
    if (!n) continue;
    EXPECT_EQ(n->channel, c.channel);
    EXPECT_EQ(n->startMs, c.startMs);
  }
}

// A file of a made-up day: channel, start, length from its time stamps (0 = not probed).
DayFile File(int channel, int64_t start, int64_t length, char drive = 'C', int64_t lead = 0) {
  DayFile f;
  f.channel = channel;
  f.drive = drive;
  f.startMs = start;
  f.path = std::string(1, drive) + ":\\NexrecFile\\20261212\\" + std::to_string(channel) + "_" +
           std::to_string(start) + ".Mp4";
  // The size is a quarter byte per millisecond above 1024 bytes, so every file of one channel
  // implies the same byte rate.
  f.stamp.size = static_cast<uint64_t>(length / 4 + 1024);
  if (length > 0) {
    f.probed = true;
    f.times.kind = RecordingTimes::Kind::kTimed;
    f.times.leadMs = lead;
    f.times.frameMs = 40;
    // With 40 ms frames the file spans lead + last frame + one frame = length; e.g. 30 min with
    // lead 800 puts the last frame 1,799,160 ms after the start and the first picture 800 ms in.
    f.times.lastFrameMs = length - lead - 40;
  }
  return f;
}

DayIndex MakeDay(std::vector<DayFile> files) {
  return DayIndex(Day{2026, 12, 12}, std::move(files));
}

TEST(Playlist, OverlapsPlayTheEarlierFileToItsEndAndTheNextFromThere) {
  const DayIndex day = MakeDay({
      File(3, 10 * H, 30 * M),                // 10:00-10:30
      File(3, 10 * H + 30 * M, 30 * M),       // 10:30-11:00, end to end
      File(3, 10 * H + 40 * M, 10 * M, 'D'),  // inside the one before (other drive)
      File(3, 10 * H + 50 * M, 30 * M, 'D'),  // overlaps the end of 10:30
      File(3, 12 * H, 30 * M, 'C', 800),      // begins mid-GOP: first picture 0.8 s in
      File(4, 12 * H, 30 * M),
  });
  const Playlist list(day, 3);
  struct Seg {
    int64_t from, to, first;
  };
  // The 10:40 file lies wholly inside 10:30-11:00 and is dropped; the 10:50 file only fills
  // 11:00-11:20 but keeps its own first frame, so playback enters it 10 minutes in; channel 4 is
  // ignored.
  const std::vector<Seg> want = {
      {10 * H, 10 * H + 30 * M, 10 * H},
      {10 * H + 30 * M, 11 * H, 10 * H + 30 * M},
      {11 * H, 11 * H + 20 * M, 10 * H + 50 * M},
      {12 * H + 800, 12 * H + 30 * M, 12 * H + 800},
  };
  ASSERT_EQ(list.Segments().size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list.Segments()[i].fromMs, want[i].from);
    EXPECT_EQ(list.Segments()[i].toMs, want[i].to);
    EXPECT_EQ(list.Segments()[i].firstFrameMs, want[i].first);
  }
  // Segments are half-open, from <= t < to, so 11:20 itself, the end of the morning's last
  // segment, has none.
  EXPECT_EQ(list.At(10 * H + 30 * M)->fromMs, 10 * H + 30 * M);  // the boundary belongs to the next
  EXPECT_EQ(list.At(11 * H + 20 * M), nullptr);
  // After and Before reach across the 11:20-12:00 gap to the neighbouring segments.
  EXPECT_EQ(list.After(11 * H + 20 * M)->fromMs, 12 * H + 800);
  EXPECT_EQ(list.Before(12 * H)->toMs, 11 * H + 20 * M);
  EXPECT_EQ(list.At(9 * H), nullptr);
  EXPECT_EQ(Playlist(day, 5).Segments().size(), 0u);
}

TEST(Playlist, UnreadableFilesAreNotPlayedAndUnprobedOnesGetAnEstimatedSpan) {
  DayFile bad = File(2, 8 * H, 0);
  bad.probed = true;
  bad.times.kind = RecordingTimes::Kind::kUnreadable;
  DayFile unprobed = File(2, 9 * H, 0);
  // Unprobed, the file holds 250 bytes a millisecond above 1024, so the estimate is 60,000 ms.
  unprobed.stamp.size = 1024 + 250 * 60 * 1000;  // a minute at the default 2 Mbit/s
  const DayIndex day = MakeDay({bad, unprobed});
  const Playlist list(day, 2);
  ASSERT_EQ(list.Segments().size(), 1u);
  EXPECT_EQ(list.Segments()[0].fromMs, 9 * H);
  EXPECT_EQ(list.Segments()[0].toMs, 9 * H + M);
  EXPECT_TRUE(day.Files()[1].estimated);
}

TEST(Playlist, EstimatesUseTheChannelsOwnByteRate) {
  DayFile timed = File(6, 8 * H, 10 * M);
  timed.stamp.size = 1024 + 100 * 10 * M;  // 100 bytes a millisecond
  DayFile untimed = File(6, 9 * H, 0);
  untimed.probed = true;
  untimed.times.kind = RecordingTimes::Kind::kUntimed;
  untimed.stamp.size = 1024 + 100 * 5 * M;
  const DayIndex day = MakeDay({timed, untimed});
  // The estimate comes from the channel's timed file: 500,000 bytes at 100 a millisecond is 5
  // minutes, where the 250 a millisecond default would give 2.
  EXPECT_EQ(day.Files()[1].endMs, 9 * H + 5 * M);
}

TEST(MasterClock, RunsAtItsRateFromTheMomentItIsSetAndStandsStillWhenStopped) {
  ManualTime time;
  MasterClock clock(time);
  clock.Seek(10 * H);
  time.Advance(5'000'000);
  EXPECT_EQ(clock.NowMs(), 10 * H);  // stopped
  clock.SetRate(2.0);
  clock.SetRunning(true);
  time.Advance(1'500'000);
  // 1,500,000 us is 1.5 s of real time; at rate 2 that is 3 s of clock.
  EXPECT_EQ(clock.NowMs(), 10 * H + 3 * S);
  clock.SetRate(0.1);
  time.Advance(1'000'000);
  // A rate change keeps the time reached so far and applies only from then on: 1 s at 0.1 adds 100
  // ms.
  EXPECT_EQ(clock.NowMs(), 10 * H + 3 * S + 100);
  clock.SetRunning(false);
  time.Advance(9'000'000);
  EXPECT_EQ(clock.NowMs(), 10 * H + 3 * S + 100);
  clock.Seek(-1);  // reads as -1 ms, not 0
  EXPECT_EQ(clock.NowMs(), -1);
}

// Frame times as a player would report them: every 40 ms from each segment's first frame.
class FakeFrames : public FrameTimes {
 public:
  explicit FakeFrames(const Transport& t) : t_(t) {}
  // Returns the next frame strictly after t on the segment's grid: with the first frame at 10:00
  // and t at 1.900 s in, k = 47 + 1 = 48 gives 1.920 s; it returns nothing once that frame reaches
  // the segment's end.
  std::optional<int64_t> NextFrame(int channel, int64_t t) override {
    const Segment* s = t_.SegmentAt(channel, t);
    if (!s) return std::nullopt;
    const int64_t k = (t - s->firstFrameMs) / period + 1;
    const int64_t n = s->firstFrameMs + k * period;
    if (n >= s->toMs) return std::nullopt;
    return n;
  }
  // For t on the grid this is the frame one period earlier; at the segment's first frame it yields
  // nothing, and the transport must then look in the segment before.
  std::optional<int64_t> PreviousFrame(int channel, int64_t t) override {
    const Segment* s = t_.SegmentAt(channel, t);
    if (!s) return std::nullopt;
    const int64_t k = (t - s->firstFrameMs) / period;
    if (k < 1) return std::nullopt;
    return s->firstFrameMs + (k - 1) * period;
  }
  int64_t period = 40;

 private:
  const Transport& t_;
};

class TransportTest : public ::testing::Test {
 protected:
  TransportTest() : transport(time) {}
  ManualTime time;
  Transport transport;
};

TEST_F(TransportTest, SpeedStepsAreThePanesFromTenthsToNine) {
  for (int i = 0; i < 12; ++i) transport.Faster();
  EXPECT_EQ(transport.Speed(), 9.0f);
  EXPECT_FALSE(transport.Faster());
  // From 9, eight Slower steps reach 1 and seven more reach 0.3; within five further calls the
  // floor of 0.1 is reached, where Slower returns false.
  for (int i = 0; i < 8; ++i) transport.Slower();
  EXPECT_EQ(transport.Speed(), 1.0f);
  for (int i = 0; i < 7; ++i) transport.Slower();
  EXPECT_NEAR(transport.Speed(), 0.3f, 1e-6);
  for (int i = 0; i < 5; ++i) transport.Slower();
  EXPECT_NEAR(transport.Speed(), 0.1f, 1e-6);
  EXPECT_FALSE(transport.Slower());
}

TEST_F(TransportTest, OpensAtTheFirstRecordingAndTicksAtMostNineChannelsInOrder) {
  transport.SetDay(MakeDay({File(5, 9 * H, 30 * M), File(2, 7 * H + 10 * S, 30 * M)}));
  // The clock opens at the earliest start over all channels, here channel 2's 07:00:10, though
  // that file is listed second.
  EXPECT_EQ(transport.NowMs(), 7 * H + 10 * S);
  // Any channel number can be ticked, with or without recordings, up to nine.
  for (int c : {7, 3, 1, 16, 2, 4, 5, 6, 8}) EXPECT_TRUE(transport.Tick(c));
  EXPECT_FALSE(transport.Tick(9));
  EXPECT_TRUE(transport.Tick(3));  // already ticked
  EXPECT_EQ(transport.Ticked(), (std::vector<int>{7, 3, 1, 16, 2, 4, 5, 6, 8}));
  transport.Untick(3);
  EXPECT_TRUE(transport.Tick(9));
  // Unticking closes the gap and keeps the order; the new channel goes last.
  EXPECT_EQ(transport.Ticked(), (std::vector<int>{7, 1, 16, 2, 4, 5, 6, 8, 9}));
}

TEST_F(TransportTest, SkipsGapsWhereNoTickedChannelHasFootageOnlyWhenAsked) {
  transport.SetDay(MakeDay({File(1, 8 * H, 10 * M), File(2, 8 * H + 5 * M, 10 * M),
                            File(1, 9 * H, 10 * M), File(3, 8 * H + 30 * M, 10 * M)}));
  transport.Tick(1);
  transport.Tick(2);
  transport.Seek(8 * H + 14 * M + 59 * S);
  transport.Play();
  time.Advance(2'000'000);  // 08:15:01: both ended; channel 3 is not ticked
  EXPECT_TRUE(transport.Update());
  // Channel 3's 08:30 file is passed over because only ticked channels count, so the jump goes to
  // channel 1's 09:00.
  EXPECT_EQ(transport.NowMs(), 9 * H);
  EXPECT_TRUE(transport.Playing());

  transport.SetSkipGaps(false);
  transport.Seek(8 * H + 14 * M + 59 * S);
  time.Advance(2'000'000);
  EXPECT_FALSE(transport.Update());
  EXPECT_EQ(transport.NowMs(), 8 * H + 15 * M + 1 * S);

  // After the last recording of the ticked channels the clock stops.
  transport.SetSkipGaps(true);
  transport.Seek(9 * H + 9 * M + 59 * S);
  time.Advance(2'000'000);
  EXPECT_TRUE(transport.Update());
  EXPECT_FALSE(transport.Playing());
  // The clock is left where it stopped, 1 s past the last end, not pulled back to 09:10.
  EXPECT_EQ(transport.NowMs(), 9 * H + 10 * M + S);
}

TEST_F(TransportTest, StopsAtTheEndOfTheDayOrOfARecordingThatRunsPastMidnight) {
  transport.SetDay(MakeDay({File(1, 23 * H + 50 * M, 30 * M)}));
  // The day's end follows the file past midnight: 23:50 plus 30 minutes is 24:20.
  EXPECT_EQ(transport.Index().EndMs(), 24 * H + 20 * M);
  transport.Tick(1);
  transport.Seek(24 * H + 19 * M);
  for (int i = 0; i < 8; ++i) transport.Faster();
  transport.Play();
  // Eight Faster steps make the speed 9, so 10 s of real time would carry the clock 90 s past
  // 24:19, well beyond the end.
  time.Advance(10'000'000);
  EXPECT_TRUE(transport.Update());
  EXPECT_FALSE(transport.Playing());
  EXPECT_EQ(transport.NowMs(), 24 * H + 20 * M);
  transport.Jump(60 * S);
  EXPECT_EQ(transport.NowMs(), 24 * H + 20 * M);
  transport.Seek(-5);
  // Unlike MasterClock, the transport clamps a seek before midnight to 0.
  EXPECT_EQ(transport.NowMs(), 0);
}

TEST_F(TransportTest, StepsGoFrameByFrameOfTheReferenceChannelAndAcrossFiles) {
  // Channel 1: two files end to end; channel 2 starts 13 ms off the frame grid of channel 1.
  transport.SetDay(MakeDay(
      {File(1, 10 * H, 2 * S), File(1, 10 * H + 2 * S, 2 * S), File(2, 10 * H + 13, 10 * S)}));
  FakeFrames frames(transport);
  transport.Tick(1);
  transport.Tick(2);
  transport.SetReference(1);
  transport.Seek(10 * H + 1 * S + 900);
  transport.StepForward(&frames);
  // 1,900 ms is off channel 1's 40 ms grid, so the first step goes up to 1,920.
  EXPECT_EQ(transport.NowMs(), 10 * H + 1 * S + 920);
  transport.StepForward(&frames);
  EXPECT_EQ(transport.NowMs(), 10 * H + 1 * S + 960);
  transport.StepForward(&frames);  // last frame of the first file -> first of the next
  // From 1,960 the next grid point is 2,000, the first file's end, so the step continues to the
  // next file's first frame.
  EXPECT_EQ(transport.NowMs(), 10 * H + 2 * S);
  transport.StepBack(&frames);  // and back to the last of the first
  EXPECT_EQ(transport.NowMs(), 10 * H + 1 * S + 960);
  transport.StepBack(&frames);
  EXPECT_EQ(transport.NowMs(), 10 * H + 1 * S + 920);
  EXPECT_FALSE(transport.Playing());

  // Channel 2 as reference: its own grid.
  transport.SetReference(2);
  transport.StepForward(&frames);
  // Channel 2's grid starts at 13 ms: (1,920 - 13) / 40 = 47, plus one gives 13 + 48 * 40 = 1,933.
  EXPECT_EQ(transport.NowMs(), 10 * H + 1 * S + 933);
  // Without a player (no frame times), the frame rate gives the same grid.
  transport.StepForward(nullptr);
  EXPECT_EQ(transport.NowMs(), 10 * H + 1 * S + 973);
  transport.StepBack(nullptr);
  EXPECT_EQ(transport.NowMs(), 10 * H + 1 * S + 933);

  // In a gap of the reference channel a step lands on the next recording's first frame.
  transport.SetReference(1);
  transport.Untick(2);
  transport.Seek(9 * H);
  transport.StepForward(&frames);
  EXPECT_EQ(transport.NowMs(), 10 * H);
}

}  // namespace
