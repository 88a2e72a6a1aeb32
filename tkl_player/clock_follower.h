// Synchronized playback of an open recording: a worker that keeps the picture on screen at
// the frame whose time is the latest not after a master clock. The recording's frames are
// placed on the clock by `firstFrameMs` (the clock time of its first frame, the file's time
// 0) and shown only while the clock is inside [fromMs, toMs), so that the player of the next
// recording can take the same window over at a frame's exact time. Behind the clock it drops
// frames (and goes on from a later key frame when one is due); ahead of it, it waits. It
// never runs by its own timing: every picture is chosen from the clock.
//
// A running clock faster than the machine decodes (nine panes at 4x) thins the decoding as a
// file session does: the pictures nothing refers to are skipped, then all but key frames, and
// the pane shows the nearest picture decoded. A seek decodes before its picture only the
// pictures that one refers to. Pictures so skipped leave gaps in the run: once the clock
// stops, the run keeps only its whole part, so that steps show every picture.
//
// It works from the moment the file is open: key frames come from the file session's index
// or, where the background indexer has not been yet, from its key locator; the pictures'
// times come from decoding. Decoded pictures around the position are kept (within a budget),
// so stepping back through a group decodes it once.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "tkl_player/decode_level.h"
#include "tkl_player/file_index.h"
#include "tkl_player/frame_run.h"
#include "tkl_player/frame_source.h"
#include "tkl_player/key_locator.h"
#include "tkl_player/recording_file.h"
#include "tkl_player/sync_clock.h"
#include "tkl_player/video_output.h"

namespace tkl {

struct FollowSpan {
  int64_t firstFrameMs = 0;
  int64_t fromMs = INT64_MIN;
  int64_t toMs = INT64_MAX;
};

// Which frame a frame-time query asks for, relative to the frame shown at a clock time.
enum class FrameQuery : int32_t { kPrevious = -1, kAt = 0, kNext = 1, kFirst = 2, kLast = 3 };

class ClockFollower : public ClockListener {
 public:
  // Decoded pictures kept for stepping back, per follower.
  static constexpr size_t kCacheBytes = 32u << 20;
  // Pictures this late in the clock's time thin the decoding (a frame period at 1x is 40 ms);
  // key frames only once a picture is late by kKeysBehind with the pictures others refer to.
  static constexpr std::chrono::milliseconds kThinBehind{80};
  static constexpr std::chrono::milliseconds kKeysBehind{2000};
  // ... for this long, at 1x and slower, where every picture decodes in time but a pane
  // crossing into its next file may be late once.
  static constexpr std::chrono::milliseconds kThinAfter{300};

  // `index`, `locator` and `video` must outlive the follower (they belong to the player and
  // its file session). Decodes with a frame source of its own.
  ClockFollower(const FileIndex& index, const KeyLocator& locator,
                std::shared_ptr<RecordingFile> file, VideoOutput& video,
                std::shared_ptr<SyncClock> clock, const FollowSpan& span,
                DecodeLevel level = DecodeLevel(kThinBehind, kKeysBehind));
  ~ClockFollower() override;
  ClockFollower(const ClockFollower&) = delete;
  ClockFollower& operator=(const ClockFollower&) = delete;

  void ClockChanged() override;

  bool Follows(const SyncClock& clock, int64_t firstFrameMs) const {
    return clock_.get() == &clock && firstFrameMs_ == firstFrameMs;
  }
  // New bounds of the span (its placing stays).
  void SetSpan(const FollowSpan& span);

  // Clock time of the picture on screen; nullopt before the first.
  std::optional<int64_t> ShownMs() const;
  // Exact where the index or the pictures decoded around the position tell; elsewhere
  // counted at the frame rate.
  std::optional<int64_t> FrameTime(int64_t clockMs, FrameQuery which) const;
  uint64_t Dropped() const { return dropped_.load(); }
  // How much is decoded now (DecodeLevel).
  int Level() const { return levelNow_.load(); }

 private:
  void Run();
  // Decodes up to the picture due at file time `target` and shows it (no lock held).
  void ShowAt(int64_t target);
  // One more picture from the source into the run; false at the end of the file.
  bool DecodeOne();
  // Decoding starts again at the key frame of `target`; unless `wholeGroup`, only the pictures
  // the due one refers to are decoded before it.
  void Restart(int64_t target, bool wholeGroup);
  // A new clock state (seek, step, play, pause, speed).
  void NewClockState(const SyncClock::State& s);
  // How late a picture was ready for a running clock: the decoding thins or thickens.
  void Judge(const SyncClock::State& s, int64_t pts, SyncClock::Steady::time_point ready);
  void NoteNext(int64_t shown);
  // True when a key frame lies between the run's last picture and `target`.
  bool KeyFrameAhead(int64_t target) const;
  static constexpr int64_t kFarJump90k = 5 * 90000;
  static constexpr std::chrono::milliseconds kLateGap{40};
  // The next picture is decoded this long after one is shown (a quarter period at most).
  static constexpr std::chrono::milliseconds kDecodeAfterShown{5};
  void Present(int64_t pts);
  // The picture to show at `target` from the run, when the run tells it.
  std::optional<int64_t> DueInRun(int64_t target) const;
  bool Interrupted();
  int64_t FileTime(int64_t clockMs) const { return (clockMs - firstFrameMs_) * 90; }
  bool Inside(int64_t clockMs) const { return clockMs >= fromMs_.load() && clockMs < toMs_.load(); }
  int64_t ClockOf(int64_t pts) const { return firstFrameMs_ + (pts + 89) / 90; }
  // 90 kHz ticks between pictures (never 0).
  int64_t FramePeriod() const { return std::max<int64_t>(1, index_.FrameDuration()); }
  int64_t ClockMsNow(const SyncClock::State& s) const;

  const FileIndex& index_;
  const KeyLocator& locator_;
  VideoOutput& video_;
  const std::shared_ptr<SyncClock> clock_;
  const int64_t firstFrameMs_;
  // The span's bounds change (SetSpan) under mu_; atomics so that the worker reads them
  // without it.
  std::atomic<int64_t> fromMs_, toMs_;

  // Worker only.
  FrameSource source_;
  FrameRun run_;        // consecutive pictures; the source goes on after the last of them
  bool atEnd_ = false;  // the source has no picture after the run
  // The run holds every picture from this one on; before it, only those decoded (a seek's
  // referenced pictures; all, INT64_MAX, while the decoding is thinned).
  int64_t wholeFrom_ = INT64_MIN;
  VideoOutput::Ready ready_;  // the next picture made ready for the window
  int64_t readyPts_ = INT64_MIN;
  SyncClock::Steady::time_point presentedAt_{};
  DecodeLevel level_;
  uint64_t generation_ = 0;  // of the clock state last seen

  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  bool changed_ = false;

  std::atomic<int64_t> shownPts_{INT64_MIN};
  std::atomic<int64_t> nextPts_{INT64_MIN};  // the picture after the shown one, when known
  std::atomic<uint64_t> dropped_{0};
  std::atomic<int> levelNow_{DecodeLevel::kEveryFrame};
  std::thread thread_;
};

}  // namespace tkl
