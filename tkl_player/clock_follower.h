// Synchronized playback of an open recording: a worker that keeps the picture on screen at
// the frame whose time is the latest not after a master clock. The recording's frames are
// placed on the clock by `firstFrameMs` (the clock time of its first frame, the file's time
// 0) and shown only while the clock is inside [fromMs, toMs), so that the player of the next
// recording can take the same window over at a frame's exact time. Behind the clock it drops
// frames (and goes on from a later key frame when one is due); ahead of it, it waits. It
// never runs by its own timing: every picture is chosen from the clock.
//
// It works from the moment the file is open: key frames come from the file session's index
// or, where the background indexer has not been yet, from its key locator; the pictures'
// times come from decoding. Decoded pictures around the position are kept (within a budget),
// so stepping back through a group decodes it once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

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

  // `index`, `locator` and `video` must outlive the follower (they belong to the player and
  // its file session). Decodes with a frame source of its own.
  ClockFollower(const FileIndex& index, const KeyLocator& locator,
                std::shared_ptr<RecordingFile> file, VideoOutput& video,
                std::shared_ptr<SyncClock> clock, const FollowSpan& span);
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

 private:
  void Run();
  // Decodes up to the picture due at file time `target` and shows it (no lock held).
  void ShowAt(int64_t target);
  // One more picture from the source into the run; false at the end of the file.
  bool DecodeOne();
  void Restart(int64_t target);
  // True when a key frame lies between the run's last picture and `target`.
  bool KeyFrameAhead(int64_t target) const;
  static constexpr int64_t kFarJump90k = 5 * 90000;
  static constexpr std::chrono::milliseconds kLateGap{40};
  void Present(int64_t pts);
  // The picture to show at `target` from the run, when the run tells it.
  std::optional<int64_t> DueInRun(int64_t target) const;
  bool Interrupted();
  int64_t FileTime(int64_t clockMs) const { return (clockMs - firstFrameMs_) * 90; }
  bool Inside(int64_t clockMs) const {
    return clockMs >= fromMs_.load() && clockMs < toMs_.load();
  }
  int64_t ClockOf(int64_t pts) const { return firstFrameMs_ + (pts + 89) / 90; }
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

  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  bool changed_ = false;

  std::atomic<int64_t> shownPts_{INT64_MIN};
  std::atomic<int64_t> nextPts_{INT64_MIN};  // the picture after the shown one, when known
  std::atomic<uint64_t> dropped_{0};
  std::thread thread_;
};

}  // namespace tkl
