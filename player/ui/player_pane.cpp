/*
 * Drives one playback pane's player through the media library. Open keeps the path and reloads it;
 * CreateAndLoad makes a player, binds it to the video window, opens the file and reads its length;
 * the play, pause, step, audio and smoothing calls then act on that handle. A player_ of -1 means
 * no player, and every failed load puts it back to -1, so a later Play can retry from the kept
 * path. Speed lives in the pane and reaches the library when play starts, or at once while
 * Playing, so a change made while Paused applies at the next play.
 */
#include "player/ui/player_pane.h"

#include "platform/clock.h"
#include "platform/prompt.h"
#include "player/ui/module_window.h"
#include "player/ui/snapshot_name.h"
#include "player/ui/speed_steps.h"
#include "tkl_player/TKL_PlayerExt.h"

namespace pelvora {

// The library's stream type of a recording without sound.
constexpr int32_t kStreamWithoutSound = 1;

PlayerPane::~PlayerPane() {
  ClosePlayer();
}

void PlayerPane::SetVideoWindow(platform::Window* window, void* promptOwner) {
  videoWindow_ = window;
  promptOwner_ = promptOwner;
}

bool PlayerPane::Open(std::string_view path) {
  // The path is cut to kMaxPanePath bytes (a 300-byte path keeps its first 259) and is kept even
  // if loading fails.
  path_.assign(path.substr(0, kMaxPanePath));
  // CreateAndLoad refuses while a player exists, so the old one must be released first.
  if (player_ != -1) ClosePlayer();
  return CreateAndLoad();
}

void PlayerPane::ReleaseFailed() {
  RODIVODOD_ReleasePlayer(player_);
  player_ = -1;
}

bool PlayerPane::CreateAndLoad() {
  // Without a video window, with a player already made, or with no path, nothing is asked of the
  // library.
  if (videoWindow_ == nullptr || player_ != -1 || path_.empty()) return false;
  player_ = RODIVODOD_CreatePlayer(5, 0);
  // Any negative handle counts as failure and is normalised to -1, which HasPlayer tests.
  if (player_ < 0) {
    player_ = -1;
    return false;
  }
  // These library calls are treated as failed when they return 0; the half-made player is
  // released.
  if (RODIVODOD_SetDisplayMode(player_, 0, 0) == 0 ||
      RODIVODOD_SetVideoWindow(player_, videoWindow_, 0) == 0) {
    ReleaseFailed();
    return false;
  }
  // Only a failed file open shows a message box; the earlier failures return false silently.
  if (RODIVODOD_FileOpen(player_, path_.c_str()) == 0) {
    platform::Prompts().MessageBox(promptOwner_, "打开录像文件失败！", "打开录像文件失败",
                                   win::MB_OK | win::MB_ICONINFORMATION);
    ReleaseFailed();
    return false;
  }
  RODIVODOD_FileSetEndNotify(player_, DialogWindow(), WM_PLAYBACK_END, 0);
  // The audio choice kept in audioOn_ is applied again only when the stream has sound.
  if (RODIVODOD_GetMediaStreamType(player_) != kStreamWithoutSound)
    RODIVODOD_EnableAudio(player_, audioOn_);
  // Milliseconds become whole seconds, then are split: 3725500 ms gives 3725 s, which is 1 h, 2
  // min, 5 s.
  const uint32_t total = RODIVODOD_FileGetTotalTime(player_) / 1000;
  totalSeconds_ = static_cast<int32_t>(total);
  totalHours_ = static_cast<int32_t>(total / 3600);
  totalMinutes_ = static_cast<int32_t>(total % 3600 / 60);
  totalSecondsPart_ = static_cast<int32_t>(total % 60);
  return true;
}

void PlayerPane::Play() {
  PlayIn(false);
}

void PlayerPane::PlayBackward() {
  PlayIn(true);
}

void PlayerPane::PlayIn(bool backward) {
  // A pane whose player was removed, for example at the end of a file, is reloaded from path_
  // here.
  if (!HasPlayer() && !CreateAndLoad()) return;
  HandOverSpeed();
  TKL_FileSetBackward(player_, backward ? 1 : 0);
  RODIVODOD_Play(player_);
  state_ = Playing;
}

void PlayerPane::HandOverSpeed() {
  // Exactly 9.0 still goes through RODIVODOD_SetPlaySpeed; only higher speeds use the extension.
  if (speed_ > kMaxEveryFrameSpeed)
    TKL_SetPlaySpeedEx(player_, speed_);
  else
    RODIVODOD_SetPlaySpeed(player_, speed_);
}

void PlayerPane::Pause() {
  if (!HasPlayer()) return;
  RODIVODOD_Pause(player_);
  state_ = Paused;
}

void PlayerPane::ClosePlayer() {
  if (!HasPlayer()) return;
  RODIVODOD_FileClose(player_);
  RODIVODOD_ReleasePlayer(player_);
  player_ = -1;
}

bool PlayerPane::Faster() {
  // This tests the state, not the player, so the speed can change without a player and is used at
  // the next play.
  if (!PlayingOrPaused()) return false;
  speed_ = FasterSpeed(speed_);
  if (state_ == Playing) HandOverSpeed();
  return true;
}

bool PlayerPane::Slower() {
  if (!PlayingOrPaused()) return false;
  speed_ = SlowerSpeed(speed_);
  if (state_ == Playing) HandOverSpeed();
  return true;
}

void PlayerPane::StepForward() {
  // 1 steps forwards and 0 steps back.
  if (HasPlayer()) RODIVODOD_FileStepPlay(player_, 1);
}

void PlayerPane::StepBack() {
  if (HasPlayer()) RODIVODOD_FileStepPlay(player_, 0);
}

void PlayerPane::SetAudio(int32_t on) {
  // Without a player the request is dropped and audioOn_ keeps its old value.
  if (!HasPlayer()) return;
  audioOn_ = on;
  RODIVODOD_EnableAudio(player_, on);
}

int32_t PlayerPane::SetSmoothing(int32_t level) {
  return HasPlayer() ? RODIVODOD_SetPostFilter(player_, level) : 0;
}

void PlayerPane::Snapshot(std::string_view folder) {
  // The file name comes from the local time and the pane's path; the message box shows that name
  // without checking the capture's result.
  if (!PlayingOrPaused()) return;
  win::SYSTEMTIME now{};
  win::GetLocalTime(&now);
  const std::string file = SnapshotFileName(folder, path_, now);
  RODIVODOD_CaptureBitmap(player_, file.c_str(), 0);
  platform::Prompts().MessageBox(promptOwner_, "图片保存至:\n" + file, "抓取图片",
                                 win::MB_OK | win::MB_ICONINFORMATION);
}

}  // namespace pelvora
