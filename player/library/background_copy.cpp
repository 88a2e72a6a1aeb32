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
  if (chosen && chosen->empty()) return std::nullopt;
  return chosen;
}

void StartCopy(FileJob& job, ProgressSink& progress, void* owner, const std::string& source) {
  if (!job.Begin()) {
    platform::Prompts().MessageBox(owner, kJobBusyText, kNoticeCaption,
                                   win::MB_OK | win::MB_ICONINFORMATION);
    return;
  }
  if (source.empty()) {
    platform::Prompts().MessageBox(owner, "当前录像文件为空，请指定录像文件   ", kPlaybackCaption,
                                   win::MB_OK | win::MB_ICONQUESTION);
    job.GiveUp();
    return;
  }
  job.SetSource(source);
  auto target = AskSaveTarget(owner);
  if (!target) {
    job.GiveUp();
    return;
  }
  if (*target == source) {
    // The system's default caption and no icon.
    platform::Prompts().MessageBox(owner, "另存为的文件名不能同原文件名相同！", "", win::MB_OK);
    job.GiveUp();
    return;
  }
  job.SetTarget(*target);
  job.Start([&progress](const FileJob& j) {
    progress.ShowProgress();
    // Failures are silent: an existing target, an unwritable folder, a vanished source or a
    // full disk leave no file behind and show nothing.
    win::CopyFileExA(
        j.Source(), j.Target(), /*failIfExists=*/true,
        [&progress](uint64_t copied, uint64_t total) {
          if (auto percent = ProgressPercent(copied, total)) progress.SetProgress(*percent);
          return true;
        },
        &j.CancelFlag());
    progress.HideProgress();
  });
}

bool ConfirmExit(FileJob& job, void* owner) {
  if (!job.Busy()) return true;
  if (platform::Prompts().MessageBox(owner, "录像文件正在后台拷贝中，是否强制退出？", "确认提示",
                                     win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
    return false;
  job.CancelAndWait();
  return true;
}

}  // namespace pelvora
