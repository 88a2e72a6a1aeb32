// One player of the media library: a video output, a sound output, and at most one open
// stream or file. Every method is thread-safe; the network thread may feed the stream while
// the UI thread changes the window or the sound.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "common/stream_header.h"
#include "tkl_player/audio_output.h"
#include "tkl_player/clock_follower.h"
#include "tkl_player/file_session.h"
#include "tkl_player/stream_session.h"
#include "tkl_player/video_output.h"

namespace tkl {

class Player {
 public:
  explicit Player(int32_t handle) : handle_(handle) {}
  ~Player() { Close(); }

  void SetWindow(platform::Window* window) { video_.SetWindow(window); }
  void SetFilter(int level) { video_.SetFilter(level); }
  void EnableAudio(bool on) { audio_.SetEnabled(on); }
  bool Capture(const std::filesystem::path& path) { return video_.Capture(path); }
  // 0 when nothing is open.
  int32_t StreamType() const;
  // The open stream's or file's header, nullopt when nothing is open.
  std::optional<common::StreamInfo> Info() const;

  bool StreamOpen(const uint8_t* header, size_t size);
  bool StreamWrite(const uint8_t* data, size_t size);
  bool SetDataDriven(bool on);

  bool FileOpen(const std::filesystem::path& path);
  bool FileClose();
  // Runs `fn` on the open file session under the player's lock; false when none is open.
  template <typename Fn>
  bool WithFile(Fn&& fn) {
    std::lock_guard lock(mu_);
    if (!file_) return false;
    fn(*file_);
    return true;
  }

  // Synchronized playback (clock_follower.h): the open file's pictures follow `clock`
  // instead of the file's own play and pause; a null clock stops following (the picture
  // stays). Do not play the file by itself while it follows a clock.
  bool FollowClock(std::shared_ptr<SyncClock> clock, const FollowSpan& span);
  // Runs `fn` on the follower under the player's lock; false when the file follows nothing.
  template <typename Fn>
  bool WithFollower(Fn&& fn) {
    std::lock_guard lock(mu_);
    if (!follower_) return false;
    fn(*follower_);
    return true;
  }
  // Stops drawing into the window and leaves its picture there (another player takes over).
  void DetachWindow() { video_.Detach(); }

  bool Play();
  bool Pause();
  // 0.1 .. `maxSpeed` (9.0 for the contract's function); other values fail.
  bool SetSpeed(float speed, float maxSpeed = 9.0f);
  // Every picture decoded and shown, even when slower than the speed; kept across files.
  bool SetEveryFrame(bool on);
  bool SetEndNotify(platform::Window* window, uint32_t message);

  std::optional<StreamStats> Stats() const;
  // Ends the stream or file; the window is cleared.
  void Close();

 private:
  void CloseLocked();

  const int32_t handle_;
  mutable std::mutex mu_;
  VideoOutput video_;
  AudioOutput audio_;
  std::unique_ptr<StreamSession> stream_;
  std::unique_ptr<FileSession> file_;
  std::unique_ptr<ClockFollower> follower_;  // uses file_'s index: goes first
  std::optional<common::StreamInfo> info_;
  bool dataDriven_ = true;
  float speed_ = 1.0f;
  bool everyFrame_ = false;
  platform::Window* notifyWindow_ = nullptr;
  uint32_t notifyMessage_ = 0;
};

// False when the decoders a stream needs are missing from this FFmpeg.
bool CanDecode(const common::StreamInfo& info);

}  // namespace tkl
