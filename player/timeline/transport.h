// One transport for every ticked channel: play, pause, speed, single frames both ways,
// jumps and seeks move the master clock; each tick skips the gaps where no ticked channel
// has a recording and stops at the end of the day's recordings. What each pane then shows
// follows from the clock and the channel's playlist.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "player/timeline/day_index.h"
#include "player/timeline/master_clock.h"
#include "player/timeline/playlist.h"

namespace timeline {

// Times of the frames of a channel's open recording, from the player that shows it; nullopt
// when the player is not open yet or `t` is at the edge of its recording.
class FrameTimes {
 public:
  virtual ~FrameTimes() = default;
  // The first frame after the one shown at clock time t.
  virtual std::optional<int64_t> NextFrame(int channel, int64_t t) = 0;
  // The frame before the one shown at clock time t.
  virtual std::optional<int64_t> PreviousFrame(int channel, int64_t t) = 0;
};

inline constexpr int kMaxTicked = 9;
inline constexpr float kTimelineMaxSpeed = 9.0f;

class Transport {
 public:
  explicit Transport(const TimeSource& time = SteadyTime());

  // A new day: the clock goes to its first recording of the ticked channels (or 00:00) and
  // stops. UpdateIndex takes a refreshed index of the same day and keeps the clock.
  void SetDay(const DayIndex& index);
  void UpdateIndex(const DayIndex& index);
  const DayIndex& Index() const { return index_; }
  const Playlist& PlaylistOf(int channel) const;

  // Ticked channels in the order they were ticked (at most nine; more are refused).
  bool Tick(int channel);
  void Untick(int channel);
  const std::vector<int>& Ticked() const { return ticked_; }
  // The channel whose frames single steps go by (the selected pane's).
  void SetReference(int channel) { reference_ = channel; }
  void SetSkipGaps(bool on) { skipGaps_ = on; }
  bool SkipGaps() const { return skipGaps_; }

  void Play();
  void Pause();
  bool Playing() const { return clock_.Running(); }
  // The pane's speed steps, 0.1x to 9x; false when already at the end of the steps.
  bool Faster();
  bool Slower();
  float Speed() const { return speed_; }
  void Seek(int64_t ms);
  void Jump(int64_t deltaMs);
  // One frame of the reference channel forward or back; playback pauses.
  void StepForward(FrameTimes* frames);
  void StepBack(FrameTimes* frames);

  // Called often (every few tens of milliseconds) while the view is open: skips a gap where
  // no ticked channel has a recording (when gaps are skipped), and stops at the end of the
  // recordings. True when it moved or stopped the clock.
  bool Update();

  int64_t NowMs() const { return clock_.NowMs(); }
  const MasterClock& Clock() const { return clock_; }
  // Incremented on every change of the clock other than its running on (seek, play, pause,
  // speed): the panes re-read the clock's state when it changes.
  uint64_t Changes() const { return changes_; }
  // The segment channel plays at t, or null ("无录像").
  const Segment* SegmentAt(int channel, int64_t t) const;
  bool AnyTickedFootage(int64_t t) const;

 private:
  void SeekClamped(int64_t ms);
  int StepChannel(int64_t t) const;
  int64_t FrameMsOf(const Segment& s) const;

  MasterClock clock_;
  DayIndex index_;
  std::vector<Playlist> playlists_ = std::vector<Playlist>(kChannels + 1);
  std::vector<int> ticked_;
  int reference_ = 0;
  bool skipGaps_ = true;
  float speed_ = 1.0f;
  uint64_t changes_ = 0;
};

}  // namespace timeline
