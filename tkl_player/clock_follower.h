// Synchronized playback of an open recording: a worker that keeps the picture on screen at
// the frame whose time is the latest not after a master clock. The recording's frames are
// placed on the clock by `firstFrameMs` (the clock time of its first frame) and shown only
// while the clock is inside [fromMs, toMs), so that the player of the next recording can
// take the same window over at a frame's exact time. Behind the clock it drops frames (and
// skips to a later key frame when one is due); ahead of it, it waits. It never runs by its
// own timing: every picture is chosen from the clock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "tkl_player/file_index.h"
#include "tkl_player/frame_source.h"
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
  // `index` and `video` must outlive the follower. Decodes with a frame source of its own,
  // once the index is complete (it is completed in the background after opening).
  ClockFollower(const FileIndex& index, std::shared_ptr<RecordingFile> file, VideoOutput& video,
                std::shared_ptr<SyncClock> clock, const FollowSpan& span);
  ~ClockFollower() override;
  ClockFollower(const ClockFollower&) = delete;
  ClockFollower& operator=(const ClockFollower&) = delete;

  void ClockChanged() override;

  // Clock time of the picture on screen; nullopt before the first.
  std::optional<int64_t> ShownMs() const;
  std::optional<int64_t> FrameTime(int64_t clockMs, FrameQuery which) const;
  uint64_t Dropped() const { return dropped_.load(); }

 private:
  void Run();
  // Waits for the complete index and takes the frame and key-frame times from it; false when
  // stopped first.
  bool WaitForFrames();
  // Decodes up to the frame due at the clock and shows it (no lock held).
  void ShowDue(long target);
  // The source's next picture, kept until Pop (null at the end).
  AVFrame* Peek();
  void Pop() { next_.reset(); }
  void SeekTo(long key);
  int64_t FrameClockMs(size_t i) const;
  long FrameAt(int64_t clockMs) const;  // -1 before the first frame
  long KeyAtOrBefore(long frame) const;
  int64_t ClockMsNow(const SyncClock::State& s) const;

  const FileIndex& index_;
  VideoOutput& video_;
  const std::shared_ptr<SyncClock> clock_;
  const FollowSpan span_;
  // Set once by the worker before `ready_`, then only read.
  std::vector<int64_t> frames_;      // times of the frames, presentation order
  std::vector<long> keys_;           // presentation indexes of the key frames
  std::vector<KeyFrame> keyFrames_;  // the same key frames: where they begin
  std::atomic<bool> ready_{false};
  FrameSource cursor_;                        // worker only
  std::optional<FrameSource::Picture> next_;  // worker only
  long cursorNext_ = -1;  // worker only: the frame the cursor gives next, -1 = unknown

  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  bool changed_ = false;

  std::atomic<int64_t> shownMs_{INT64_MIN};
  std::atomic<uint64_t> dropped_{0};
  std::thread thread_;
};

}  // namespace tkl
