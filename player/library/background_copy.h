// Saving a copy of the current pane's recording ("录像文件另存到") in a worker thread, the
// save dialog that copy and clip share, and the guard that asks before the dialog is left
// while a job runs. Commands run on the dialog's thread; messages are owned by `owner`.
#pragma once

#include <optional>
#include <string>

#include "player/library/file_job.h"
#include "player/library/progress_sink.h"

namespace pelvora {

// The message shown when copy or clip is asked for while the file job is busy.
inline constexpr const char* kJobBusyText = "录像文件拷贝线程正在拷贝文件，请稍候再试   ";
inline constexpr const char* kNoticeCaption = "提示信息";
inline constexpr const char* kPlaybackCaption = "录像回放";

// Runs the save dialog ("录像文件另存为："): the chosen path, or nullopt when cancelled.
std::optional<std::string> AskSaveTarget(void* owner);

// A message box's text, caption and style.
struct Message {
  const char* text;
  const char* caption;
  unsigned type;
};

// Fills the paths of a job just begun: `source`, then the target chosen in the save dialog.
// An empty source or a target equal to it (byte for byte) shows its message; then, as after
// a cancelled dialog, the job is given up and the result is false.
bool ChooseJobPaths(FileJob& job, void* owner, const std::string& source,
                    const Message& emptySource, const Message& sameName);

// Button 5011. `source` is the text of edit 5010 (the current pane's file). Refuses while
// the job is busy, for an empty source and for a target equal to the source; otherwise the
// worker copies with the kernel's copy, never overwriting an existing file, and reports
// progress to `progress`, which must outlive the job's worker.
void StartCopy(FileJob& job, ProgressSink& progress, void* owner, const std::string& source);

// The exit guard: true when the dialog may close. While the job is busy it asks first; on
// Yes the worker is cancelled and waited for (a partly written target is removed).
bool ConfirmExit(FileJob& job, void* owner);

}  // namespace pelvora
