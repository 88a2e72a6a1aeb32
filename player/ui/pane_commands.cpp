// The dialog's commands on the current pane: open, play, play backwards, pause, stop, close,
// speed, single step, snapshot, sound, smoothing and seeking with the slider.
#include <QCheckBox>
#include <QLabel>

#include "platform/prompt.h"
#include "player/ui/playback_dialog.h"
#include "player/ui/skin_slider.h"
#include "player/ui/snapshot_name.h"
#include "player/ui/status_text.h"
#include "tkl_player/TKL_Player.h"

namespace pelvora {

// OnSound compares the stream type against this value and leaves the audio untouched when they
// match.
constexpr int32_t kStreamWithoutSound = 1;
// The level OnSmooth sets when its box is checked; 0 turns smoothing off.
constexpr int32_t kSmoothingLevel = 4;

void PlaybackDialog::OnOpen() {
  platform::FileDialogRequest request;
  request.save = false;
  request.title = "请选择MPEG4格式文件";
  request.filters = {{"音视频文件 (*.mpg,*.mp4,*.264)", "*.mpg;*.mp4;*.264"}, {"所有文件", "*.*"}};
  request.defaultExtension = "*";
  const auto path = platform::Prompts().FileDialog(this, request);
  if (!path || path->empty()) return;
  // The chosen path is cut to kMaxPanePath bytes. Playback and the status panel follow only if the
  // pane opens it.
  if (CurrentPane().Open(path->substr(0, kMaxPanePath))) {
    OnPlay();
    RefreshStatusPanel();
  }
}

void PlaybackDialog::OnPlay() {
  PlayerPane& p = CurrentPane();
  if (!p.HasPlayer()) return;
  p.Play();
  StartRefresh();
}

void PlaybackDialog::OnPlayBackward() {
  PlayerPane& p = CurrentPane();
  if (!p.HasPlayer()) return;
  p.PlayBackward();
  StartRefresh();
}

void PlaybackDialog::OnPause() {
  PlayerPane& p = CurrentPane();
  if (!p.HasPlayer()) return;
  p.Pause();
  StopRefresh();
}

void PlaybackDialog::OnStop() {
  PlayerPane& p = CurrentPane();
  if (!p.HasPlayer()) return;
  StopRefresh();
  p.ClosePlayer();
  BlackenPane(current_);
  slider_->setValue(0);
}

// Stops first, which closes the player, blackens the pane and zeroes the slider, then marks the
// pane closed.
void PlaybackDialog::OnClose() {
  OnStop();
  CurrentPane().MarkClosed();
}

void PlaybackDialog::OnFaster() {
  // The speed label changes only when the pane accepted the step.
  if (CurrentPane().Faster()) SetLabel(5021, FormatSpeed(CurrentPane().speed()));
}

void PlaybackDialog::OnSlower() {
  if (CurrentPane().Slower()) SetLabel(5021, FormatSpeed(CurrentPane().speed()));
}

void PlaybackDialog::OnStepForward() {
  CurrentPane().StepForward();
}

void PlaybackDialog::OnStepBack() {
  CurrentPane().StepBack();
}

void PlaybackDialog::OnSnapshot() {
  // The snapshot folder on the drive given by driveIndex_ is made ready before the pane writes its
  // snapshot into it.
  EnsureSnapshotFolder(driveIndex_);
  CurrentPane().Snapshot(SnapshotFolder(driveIndex_));
}

void PlaybackDialog::OnSound() {
  PlayerPane& p = CurrentPane();
  if (p.HasPlayer() && RODIVODOD_GetMediaStreamType(p.player()) != kStreamWithoutSound)
    p.SetAudio(checks_.at(5014)->isChecked() ? 1 : 0);
}

void PlaybackDialog::OnSmooth() {
  PlayerPane& p = CurrentPane();
  if (p.HasPlayer()) p.SetSmoothing(checks_.at(5023)->isChecked() ? kSmoothingLevel : 0);
}

// Any scroll event pauses a playing pane. Only the end of a drag (TB_ENDTRACK) seeks, writes the
// slider and plays again.
void PlaybackDialog::OnHScroll(int code) {
  PlayerPane& p = CurrentPane();
  if (!p.HasPlayer()) return;
  // While the thumb is dragged the slider reports where it is, not yet its value.
  const int pos = slider_->sliderPosition();
  if (p.state() == Playing) OnPause();
  if (code == TB_ENDTRACK) {
    // The slider counts seconds (StartRefresh gives it the range 1 .. total seconds), so position
    // 75 becomes 75000 for the player.
    RODIVODOD_FileSetPlayTime(p.player(), static_cast<uint32_t>(pos) * 1000u);
    slider_->setValue(pos);
    OnPlay();
    SearchDateToControl();
  }
}

}  // namespace pelvora
