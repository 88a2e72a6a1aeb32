/*
 * Runs the modal settings dialog over copies of the live records. The working globals are filled
 * first, then the dialog runs, and on OK the dialog writes the copies back. An installed test
 * driver is queued to run inside the modal loop; a dialog it leaves open is then rejected.
 */
#include "control/settings/settings_dialog.h"

#include <QApplication>
#include <QTimer>

#include "control/settings/settings_dialog_frame.h"
#include "control/settings/working_settings.h"
#include "platform/win_types.h"

namespace telvista {
namespace {

SettingsDialogDriver& Driver() {
  // A function-local static, created on first use, so setting a driver works before any dialog
  // runs.
  static SettingsDialogDriver driver;
  return driver;
}

}  // namespace

void SetSettingsDialogDriver(SettingsDialogDriver driver) {
  Driver() = std::move(driver);
}

int32_t RunSettingsDialog(GlobalConfig& live, int32_t firstWindow, QWidget* parent) {
  ExSettings scratch;
  ExSettings* ex = LiveExSettings();
  // With no live ExSettings, OK writes the extended settings into this local scratch record, which
  // is discarded on return.
  return RunSettingsDialog(live, ex != nullptr ? *ex : scratch, firstWindow, parent);
}

int32_t RunSettingsDialog(GlobalConfig& live, ExSettings& liveEx, int32_t firstWindow,
                          QWidget* parent) {
  // The working copies are filled even when no dialog can run.
  WorkingSettings = live;
  WorkingExSettings = liveEx;
  SelectedWindow = WindowIndex(firstWindow);
  // Without an application there is no window to run: the live record stays as it is.
  if (QApplication::instance() == nullptr) return win::IDCANCEL;

  SettingsDialog dialog(live, liveEx, parent);
  if (SettingsDialogDriver driver = Driver()) {
    // A zero-delay timer first fires inside exec()'s event loop, so the driver sees the shown
    // dialog.
    QTimer::singleShot(0, &dialog, [&dialog, driver] {
      driver(dialog);
      // A driver that leaves the dialog open ends it with reject, so exec() returns and the result
      // is IDCANCEL.
      if (dialog.isVisible()) dialog.reject();
    });
  }
  return dialog.exec() == QDialog::Accepted ? win::IDOK : win::IDCANCEL;
}

}  // namespace telvista
