// Hands a file worker's progress to progress bar 5024 on the dialog's thread: every call is
// queued to the bar and returns at once, so the worker never waits for the dialog. Calls
// still queued when the bar is destroyed are dropped.
#pragma once

#include <atomic>

#include "player/library/progress_sink.h"

class QProgressBar;

namespace pelvora {

class ProgressBarSink : public ProgressSink {
 public:
  explicit ProgressBarSink(QProgressBar* bar) : bar_(bar) {}
  void ShowProgress() override;
  // Positions equal to the last one are not queued again (the bar would not change).
  void SetProgress(int percent) override;
  void HideProgress() override;

 private:
  QProgressBar* bar_;
  std::atomic<int> last_{-1};
};

}  // namespace pelvora
