/*
 * Handles the two clip buttons. MarkStart stores the key-frame offset at the play position as the
 * start point. MarkEndAndWrite stores the next key-frame offset as the end point, checks the
 * range, begins the shared file job, asks for the paths and starts a worker that calls WriteClip.
 * Both points are atomics because the worker reads them once at its start and resets both to 0
 * when it ends.
 */
#include "player/library/clip_editor.h"

#include "platform/prompt.h"
#include "player/library/background_copy.h"
#include "player/library/clip_writer.h"

namespace pelvora {

bool ClipEditor::RefuseWithoutPlayer(void* owner, int32_t player) {
  if (player >= 0) return false;
  platform::Prompts().MessageBox(owner, "开始剪辑时必须有文件正在播放", kPlaybackCaption,
                                 win::MB_OK | win::MB_ICONINFORMATION);
  // A refusal also drops any start point already held.
  start_.store(0, std::memory_order_release);
  return true;
}

void ClipEditor::MarkStart(void* owner, int32_t player) {
  if (RefuseWithoutPlayer(owner, player)) return;
  uint32_t position = 0;
  // position starts at 0, and the query's return code is not checked.
  queries_.atPlayPosition(player, &position);
  // A non-zero start means a point already exists; answering No keeps the old one.
  if (Start() != 0 && platform::Prompts().MessageBox(
                          owner, "已经存在了一个剪辑点，是否设置新的剪辑点？", "确认提示",
                          win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
    return;
  start_.store(position, std::memory_order_release);
}

void ClipEditor::MarkEndAndWrite(void* owner, int32_t player, const std::string& panePath) {
  // Busy is checked first, so a running job shows its message even when no file is playing.
  if (job_.Busy()) {
    platform::Prompts().MessageBox(owner, kJobBusyText, kNoticeCaption,
                                   win::MB_OK | win::MB_ICONINFORMATION);
    return;
  }
  // Without a file playing there is no key frame to ask for.
  if (RefuseWithoutPlayer(owner, player)) return;
  uint32_t position = 0;
  queries_.afterPlayPosition(player, &position);
  // The end is stored even when the check below refuses it.
  end_.store(position, std::memory_order_release);
  // An end inside the header leaves nothing to cut.
  if (position < Start() || position <= kStreamHeaderSize) {
    platform::Prompts().MessageBox(owner, "剪辑的开始和结束位置不正确！", kNoticeCaption,
                                   win::MB_OK | win::MB_ICONWARNING);
    return;
  }
  if (!job_.Begin()) return;  // only this thread begins jobs, and it found the job idle
  if (!ChooseJobPaths(job_, owner, panePath,
                      {"当前录像文件已经为空，请重新指定要剪辑的录像文件   ", kPlaybackCaption,
                       win::MB_OK | win::MB_ICONQUESTION},
                      {"新剪辑的文件名不能同原文件名相同！", kPlaybackCaption,
                       win::MB_OK | win::MB_ICONINFORMATION}))
    return;
  job_.Start([this](const FileJob& j) {
    // Copies taken here are used for the whole cut, whatever MarkStart stores meanwhile.
    const uint32_t start = Start(), end = End();
    progress_.ShowProgress();
    WriteClip(j.Source(), j.Target(), start, end, progress_, &j.CancelFlag());
    progress_.HideProgress();
    // Both points are cleared even after a cancel.
    start_.store(0, std::memory_order_release);
    end_.store(0, std::memory_order_release);
  });
}

}  // namespace pelvora
