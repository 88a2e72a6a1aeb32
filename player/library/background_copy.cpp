/*
 * Runs the save-as dialog and the path checks that copy and clip share, and starts a background
 * copy of a recording through the shared file job. StartCopy begins the job, lets ChooseJobPaths
 * fill the source and target or give the job up, and then starts the worker. The worker shows the
 * bar, copies with a progress callback and the job's cancel flag, and hides the bar. ConfirmExit
 * asks before closing while a job is busy and, on Yes, cancels the worker and waits for it.
 */
#include "player/library/background_copy.h"

#include "platform/files.h"
#include "platform/prompt.h"

namespace pelvora {

std::optional<std::string> AskSaveTarget(void* owner) {
  platform::FileDialogRequest request;
  request.save = true;
  request.title = "录像文件另存为：";
  request.filters = {
      {"音视频文件 (*.mp4,*.mpg,*.264,*.dat,*.avi)", "*.mp4;*.mpg;*.264;*.dat;*.avi"},
      {"所有文件", "*.*"}};
  request.defaultExtension = "*";
  auto chosen = platform::Prompts().FileDialog(owner, request);
  // An empty path from the dialog counts as a cancel, like nullopt.
  if (chosen && chosen->empty()) return std::nullopt;
  return chosen;
}

bool ChooseJobPaths(FileJob& job, void* owner, const std::string& source,
                    const Message& emptySource, const Message& sameName) {
  const Message* refusal = nullptr;
  std::optional<std::string> target;
  // With an empty source the dialog is not shown and SetSource is not called.
  if (source.empty()) {
    refusal = &emptySource;
  } else {
    job.SetSource(source);
    target = AskSaveTarget(owner);
    // Only a byte-equal string is refused.
    if (target && *target == source) refusal = &sameName;
  }
  if (refusal)
    platform::Prompts().MessageBox(owner, refusal->text, refusal->caption, refusal->type);
  // A refusal and a cancelled dialog both return the job to idle; this relies on the caller's
  // Begin having succeeded.
  if (refusal || !target) {
    job.GiveUp();
    return false;
  }
  job.SetTarget(*target);
  return true;
}

void StartCopy(FileJob& job, ProgressSink& progress, void* owner, const std::string& source) {
  // Begin fails while any job runs, including a clip.
  if (!job.Begin()) {
    platform::Prompts().MessageBox(owner, kJobBusyText, kNoticeCaption,
                                   win::MB_OK | win::MB_ICONINFORMATION);
    return;
  }
  // The same-name message has the system's default caption and no icon.
  if (!ChooseJobPaths(job, owner, source,
                      {"当前录像文件为空，请指定录像文件   ", kPlaybackCaption,
                       win::MB_OK | win::MB_ICONQUESTION},
                      {"另存为的文件名不能同原文件名相同！", "", win::MB_OK}))
    return;
  // progress is captured by reference, so it must outlive the worker.
  job.Start([&progress](const FileJob& j) {
    progress.ShowProgress();
    // Failures are silent: an existing target, an unwritable folder, a vanished source or a
    // full disk leave no file behind and show nothing.
    win::CopyFileExA(
        j.Source(), j.Target(), /*failIfExists=*/true,
        [&progress](uint64_t copied, uint64_t total) {
          // A total of 0 leaves the bar unchanged; returning true lets the copy go on, and
          // stopping is left to the cancel flag.
          if (auto percent = ProgressPercent(copied, total)) progress.SetProgress(*percent);
          return true;
        },
        &j.CancelFlag());
    progress.HideProgress();
  });
}

bool ConfirmExit(FileJob& job, void* owner) {
  // An idle job closes without a question.
  if (!job.Busy()) return true;
  if (platform::Prompts().MessageBox(owner, "录像文件正在后台拷贝中，是否强制退出？", "确认提示",
                                     win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
    return false;
  // Blocks the dialog's thread until the worker has ended.
  job.CancelAndWait();
  return true;
}

}  // namespace pelvora
