// File mode: plays a recording (stream header plus transport stream) on a worker thread.
// The caller's thread only posts commands (play, pause, speed, step, seek) and reads the
// position; the worker decodes from the file, paces the pictures by their timestamps at the
// chosen speed, and posts the end message once when playback reaches the end.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/window.h"
#include "tkl_player/audio_output.h"
#include "tkl_player/file_cursor.h"
#include "tkl_player/file_index.h"
#include "tkl_player/video_output.h"

namespace tkl {

class FileSession {
 public:
  // Null when the file cannot be read or its header is refused. `handle` is the player
  // handle posted with the end message.
  static std::unique_ptr<FileSession> Open(const std::filesystem::path& path, int32_t handle,
                                           VideoOutput& video, AudioOutput& audio);
  ~FileSession();
  FileSession(const FileSession&) = delete;
  FileSession& operator=(const FileSession&) = delete;

  const FileIndex& Index() const { return index_; }

  void Play();
  void Pause();
  void SetSpeed(float speed);
  // Decodes as fast as possible instead of at the timestamps (benchmarks, tests).
  void SetUnpaced(bool on);
  // One frame forward or back; playback pauses.
  void Step(bool forward);
  // Shows the frame at `ms` from the start; playback goes on if it was playing.
  void Seek(uint64_t ms);
  void SetEndNotify(platform::Window* window, uint32_t message);

  uint64_t PlayedMs() const;
  // The 1-based number of the frame on screen, 0 before the first.
  uint32_t PlayedFrame() const;
  uint64_t KeyFramePos() const;
  uint64_t NextKeyFramePos() const;
  bool AtEnd() const;

 private:
  FileSession(FileIndex index, const std::filesystem::path& path, int32_t handle,
              VideoOutput& video, AudioOutput& audio);
  void Run();
  // Worker: decodes from the key frame before `index` and shows frame `index`.
  void ShowFrameAt(size_t index);
  void ShowNext();
  void Present(AVFrame* frame);
  bool Interrupted() const;  // mu_ held

  const FileIndex index_;
  const int32_t handle_;
  VideoOutput& video_;
  AudioOutput& audio_;
  FileCursor cursor_;  // worker only

  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  bool playing_ = false;
  bool unpaced_ = false;
  float speed_ = 1.0f;
  bool reanchor_ = true;
  long seekTo_ = -1;  // frame index
  int steps_ = 0;     // pending single steps, negative = back
  bool atEnd_ = false;
  platform::Window* notifyWindow_ = nullptr;
  uint32_t notifyMessage_ = 0;

  std::atomic<long> current_{-1};  // frame on screen
  std::atomic<bool> audible_{false};
  std::chrono::steady_clock::time_point anchorWall_;
  int64_t anchorPts_ = 0;

  std::thread thread_;
};

}  // namespace tkl
