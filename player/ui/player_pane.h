// One of the nine playback panes: at most one player of the media library, the file it
// plays, its play state and speed, and the video window it draws into. Runs on the dialog's
// thread only; message boxes go through the prompt service.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/window.h"

namespace pelvora {

// What the operator last did with the pane (not whether a player exists: stop and the end
// of a file remove the player and keep the state).
enum PlayState : int32_t { Idle = 0, Playing = 1, Paused = 4, Closed = 6 };

// Longest path a pane keeps (a 260-byte buffer with its terminator).
inline constexpr size_t kMaxPanePath = 259;

class PlayerPane {
 public:
  PlayerPane() = default;
  virtual ~PlayerPane();
  PlayerPane(const PlayerPane&) = delete;
  PlayerPane& operator=(const PlayerPane&) = delete;

  // The window the video is drawn into, and the widget that owns the pane's message boxes.
  void SetVideoWindow(platform::Window* window, void* promptOwner);
  platform::Window* videoWindow() const { return videoWindow_; }

  // Keeps path, closes the old player and loads the file; the state is not changed.
  bool Open(std::string_view path);
  // Loads the kept path first when there is no player; then plays forwards at the pane's
  // speed.
  void Play();
  // The same, backwards from the picture on screen: every picture up to 1.0x, key frames only
  // above.
  void PlayBackward();
  void Pause();
  // Gives the player back to the library; nothing else changes.
  void ClosePlayer();
  // Speed steps, only while Playing or Paused; false (and nothing done) otherwise.
  bool Faster();
  bool Slower();
  void StepForward();
  void StepBack();
  void SetAudio(int32_t on);
  // The library's result, or 0 without a player.
  int32_t SetSmoothing(int32_t level);
  // Saves the picture as folder + time stamp + suffix + ".bmp", only while Playing or Paused.
  void Snapshot(std::string_view folder);
  // The close command: no player and state Closed.
  void MarkClosed() { state_ = Closed; }

  bool HasPlayer() const { return player_ >= 0; }
  int32_t player() const { return player_; }
  int32_t audioOn() const { return audioOn_; }
  PlayState state() const { return state_; }
  bool PlayingOrPaused() const { return state_ == Playing || state_ == Paused; }
  float speed() const { return speed_; }
  int32_t totalHours() const { return totalHours_; }
  int32_t totalMinutes() const { return totalMinutes_; }
  int32_t totalSecondsPart() const { return totalSecondsPart_; }
  int32_t totalSeconds() const { return totalSeconds_; }
  const std::string& path() const { return path_; }

 private:
  bool CreateAndLoad();
  void ReleaseFailed();
  void PlayIn(bool backward);
  // Hands the pane's speed to the library: the contract's function up to 9.0, its extension
  // for the scanning speeds above.
  void HandOverSpeed();

  platform::Window* videoWindow_ = nullptr;
  void* promptOwner_ = nullptr;
  int32_t player_ = -1;
  int32_t audioOn_ = 0;
  PlayState state_ = Idle;
  float speed_ = 1.0f;
  int32_t totalHours_ = 0;
  int32_t totalMinutes_ = 0;
  int32_t totalSecondsPart_ = 0;
  int32_t totalSeconds_ = 0;
  std::string path_;
};

}  // namespace pelvora
