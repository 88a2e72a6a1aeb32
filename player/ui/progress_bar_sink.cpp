#include "player/ui/progress_bar_sink.h"

#include <QMetaObject>
#include <QProgressBar>

namespace pelvora {

void ProgressBarSink::ShowProgress() {
  last_.store(-1);
  QMetaObject::invokeMethod(
      bar_, [bar = bar_] { bar->show(); }, Qt::QueuedConnection);
}

void ProgressBarSink::SetProgress(int percent) {
  if (last_.exchange(percent) == percent) return;
  QMetaObject::invokeMethod(
      bar_, [bar = bar_, percent] { bar->setValue(percent); }, Qt::QueuedConnection);
}

void ProgressBarSink::HideProgress() {
  QMetaObject::invokeMethod(
      bar_, [bar = bar_] { bar->hide(); }, Qt::QueuedConnection);
}

}  // namespace pelvora
