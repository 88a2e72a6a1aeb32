// File mode: plays a recording (stream header plus transport stream) on a worker thread.
// Opening reads only the file's two ends (the probe) and shows nothing yet; the index of
// frames and key frames is completed by a background thread while the file plays, and
// questions about the part not indexed yet are answered from the frame rate or by reading a
// little of the file (see FileIndex, KeyLocator).
//
// The caller's thread posts commands (play, pause, speed, direction, step, seek) and reads
// the position; the worker decodes, paces the pictures by their timestamps at the chosen
// speed and posts the end message once when playing forwards reaches the end. Speeds hold:
// when decoding every picture cannot keep up, fewer are decoded (DecodeLevel); above 9x and
// backwards above 1x only key frames are shown. Decoded pictures around the position are
// kept within a byte budget (FrameRun), so stepping back and playing backwards decode each
// picture of a group once.
//
// The position is the picture on screen: its time and its number. A synchronised view can
// add "show the picture at or before time T" as a seek while paused.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/window.h"
#include "tkl_player/audio_output.h"
#include "tkl_player/decode_level.h"
#include "tkl_player/decode_threads.h"
#include "tkl_player/file_index.h"
#include "tkl_player/file_indexer.h"
#include "tkl_player/file_probe.h"
#include "tkl_player/frame_run.h"
#include "tkl_player/frame_source.h"
#include "tkl_player/key_locator.h"
#include "tkl_player/video_output.h"

namespace tkl {

class FileSession {
 public:
  // Decoded pictures kept for stepping back and playing backwards (per open file).
  static constexpr size_t kCacheBytes = 96u << 20;
  // At most this much is decoded ahead of a step back while paused (a D1 group of 50 fits).
  static constexpr size_t kPausedBackBytes = 48u << 20;
  // Fastest speed at which every picture may still be decoded; above it, key frames only.
  static constexpr float kMaxEveryFrameSpeed = 9.0f;

  struct Options {
    ProbeLimits probe;
    bool holdIndexer = false;  // the index waits for ReleaseIndexer() (tests)
    size_t cacheBytes = kCacheBytes;
    // Sees every picture shown, decoded and at its native size, on the worker (tests).
    std::function<void(const AVFrame* picture, int64_t pts)> onPresent;
  };

  struct Stats {
    uint64_t framesDecoded = 0;
    uint64_t framesShown = 0;
    uint64_t bytesRead = 0;
    uint64_t indexedBytes = 0;
    bool indexComplete = false;
    int level = 0;  // DecodeLevel
    int decoderThreads = 0;
    size_t cachedBytes = 0;
    size_t cachedPictures = 0;
  };

  // Null when the file cannot be read, its header is refused or its body does not match it.
  // `handle` is the player handle posted with the end message.
  static std::unique_ptr<FileSession> Open(const std::filesystem::path& path, int32_t handle,
                                           VideoOutput& video, AudioOutput& audio,
                                           const Options& options);
  static std::unique_ptr<FileSession> Open(const std::filesystem::path& path, int32_t handle,
                                           VideoOutput& video, AudioOutput& audio) {
    return Open(path, handle, video, audio, Options{});
  }
  ~FileSession();
  FileSession(const FileSession&) = delete;
  FileSession& operator=(const FileSession&) = delete;

  const FileIndex& Index() const { return *index_; }
  const std::shared_ptr<RecordingFile>& File() const { return file_; }
  // Key frames anywhere in the file, also where the index has not been yet.
  const KeyLocator& Locator() const { return locator_; }
  const common::StreamInfo& Info() const { return index_->Info(); }

  void Play();
  void Pause();
  // 0.1 .. 64 (the caller checks the range).
  void SetSpeed(float speed);
  void SetBackward(bool backward);
  // Every picture decoded and shown, even when that is slower than the speed.
  void SetEveryFrame(bool on);
  // Decodes as fast as possible instead of at the timestamps (benchmarks, tests).
  void SetUnpaced(bool on);
  // One picture forward or back; playback pauses.
  void Step(bool forward);
  // Shows the picture at `ms` from the start; playback goes on if it was playing.
  void Seek(uint64_t ms);
  void SetEndNotify(platform::Window* window, uint32_t message);
  void ReleaseIndexer();

  uint64_t PlayedMs() const;
  // The 1-based number of the picture on screen, 0 before the first.
  uint32_t PlayedFrame() const;
  uint32_t TotalFrames() const;
  uint64_t TotalMs() const;
  uint64_t KeyFramePos() const;
  uint64_t NextKeyFramePos() const;
  bool AtEnd() const;
  bool Backward() const;
  bool Playing() const;
  Stats GetStats() const;

 private:
  using Clock = std::chrono::steady_clock;
  using Picture = FrameSource::Picture;

  struct Mode {
    float speed = 1.0f;
    bool backward = false;
    bool everyFrame = false;
    bool unpaced = false;
    bool reanchor = false;
  };

  FileSession(ProbeResult probe, int32_t handle, VideoOutput& video, AudioOutput& audio,
              const Options& options);
  void Run();
  bool Interrupted() const;  // mu_ held
  // Waits until `due` unless a command comes first; true when one did.
  bool WaitUntil(Clock::time_point due);
  void SetPlaying(bool on);

  // Worker only.
  void ForwardOnce(const Mode& mode);
  void BackwardOnce(const Mode& mode);
  void BackwardKeysOnce(const Mode& mode);
  void DoSeek(int64_t pts, bool exact);
  void StepForward();
  void StepBack();
  std::optional<Picture> NextForward(int64_t cur);
  void Reposition(int64_t cur);
  void StartAhead(int64_t stop);
  // One more picture of the run towards aheadStop_, the run kept within `budget`. Playing
  // backwards keeps the run beside the cache (BesideCacheBytes); a run for a step back is
  // joined to the cache later, which then gives up its pictures furthest from the position.
  bool AheadOnce(size_t budget);
  size_t BesideCacheBytes() const;
  // Paused: the pictures before the one on screen are decoded while nothing else is asked, so
  // that a step back shows one at once.
  bool WantsBackRun() const;
  void BackRunOnce();
  // The finished run below `cur` joins the kept pictures; false when it has none before `cur`.
  bool TakeAhead(int64_t cur);
  void ReachedStart();
  void ReachedEnd();
  KeyFrame KeyFor(int64_t pts) const;
  Picture FromCache(int64_t pts) const;
  void Present(const Picture& p);
  // Playing: shows `p` unless a command came first (false).
  bool PresentPlaying(const Picture& p);
  Clock::time_point DueOf(int64_t pts, const Mode& mode) const;
  int64_t ClockPts(const Mode& mode, Clock::time_point now) const;
  void Anchor(const Mode& mode);

  const Options options_;
  const int32_t handle_;
  VideoOutput& video_;
  AudioOutput& audio_;
  const std::shared_ptr<RecordingFile> file_;
  const std::shared_ptr<FileIndex> index_;  // shared with the indexer, which may outlive us
  const KeyLocator locator_;
  const int64_t firstPts_;

  // Worker only.
  FrameSource source_;
  FrameRun cache_;          // pictures around the position
  FrameRun ahead_;          // playing backwards: the run below cache_, being decoded
  int64_t aheadStop_ = -1;  // ahead_ holds pictures before this time; -1 = no run
  bool aheadDone_ = false;
  int64_t backRunFor_ = -1;  // the position a paused run was decoded for (done or failed)
  int64_t sourceAt_ = -1;           // the source's last picture (it continues after it), -1 = none
  std::optional<Picture> pending_;  // from the source, not shown yet (a wait was interrupted)
  std::optional<Picture> unshown_;  // the position, passed over without drawing (too soon)
  DecodeLevel level_;
  Clock::time_point anchorWall_{};
  int64_t anchorPts_ = 0;
  Clock::time_point lastPresent_{};

  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  bool playing_ = false;
  bool backward_ = false;
  bool everyFrame_ = false;
  bool unpaced_ = false;
  float speed_ = 1.0f;
  bool reanchor_ = true;
  std::optional<int64_t> seekTo_;
  bool seekExact_ = true;
  int steps_ = 0;  // pending single steps, negative = back
  bool atEnd_ = false;
  bool presenting_ = false;  // the worker draws a picture while playing
  platform::Window* notifyWindow_ = nullptr;
  uint32_t notifyMessage_ = 0;
  DecodeActivity activity_;

  std::atomic<int64_t> current_{-1};  // time of the picture on screen
  std::atomic<bool> audible_{false};
  std::atomic<int> levelNow_{0};
  std::atomic<uint64_t> shown_{0};
  std::atomic<size_t> cachedBytes_{0};
  std::atomic<size_t> cachedPictures_{0};

  std::unique_ptr<FileIndexer> indexer_;
  std::thread thread_;
};

}  // namespace tkl
