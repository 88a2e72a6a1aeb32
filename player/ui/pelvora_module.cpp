// The module's one export. The dialog runs modally on the calling thread, inside the
// caller's QApplication: the module never creates one, and nothing of it outlives the call
// (no static Qt object, no open player), so the caller may unload it right after.
#include <QApplication>
#include <QThread>

#include "platform/qt/toolkit_translations.h"
#include "player/ui/playback_dialog.h"

// Runs the playback dialog for recordings, with snapshots on drive 'C' + driveIndex.
// Needs a QApplication whose thread is the calling thread. Returns 2 (IDCANCEL) after the
// operator leaves the dialog, -1 when the dialog cannot be created (no QApplication, or
// called from another thread).
extern "C" __attribute__((visibility("default"))) int PlayerDoModal(int driveIndex) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr || QThread::currentThread() != app->thread()) return -1;
  // The artwork is drawn by the module's own code, so the resources used during the call
  // are always the module's own; there is no resource context to switch.
  // The file dialogs and questions of the dialog read Chinese whatever program calls it.
  platform::InstallToolkitTranslations();
  pelvora::PlaybackDialog dialog(driveIndex);
  return dialog.DoModal();
}
