#include "player/ui/progress_bar_sink.h"

#include <QMetaObject>
#include <QProgressBar>
#include <algorithm>

namespace pelvora {

void ProgressBarSink::ShowProgress() {
  last_.store(-1);
  QMetaObject::invokeMethod(
      bar_, [bar = bar_] { bar->show(); }, Qt::QueuedConnection);
}

void ProgressBarSink::SetProgress(int percent) {
  if (last_.exchange(percent) == percent) return;
  // Like the original control, a position outside the range lands on its nearer end (0 %
  // shows as the range's first step) instead of being ignored.
  QMetaObject::invokeMethod(
      bar_,
      [bar = bar_, percent] { bar->setValue(std::clamp(percent, bar->minimum(), bar->maximum())); },
      Qt::QueuedConnection);
}

void ProgressBarSink::HideProgress() {
  QMetaObject::invokeMethod(
      bar_, [bar = bar_] { bar->hide(); }, Qt::QueuedConnection);
}

}  // namespace pelvora
