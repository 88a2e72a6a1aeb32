// The settings dialog "系统设置", run modally over the control's live settings record.
#pragma once

#include <cstdint>
#include <functional>

#include "control/settings/ex_settings.h"
#include "control/settings/settings_records.h"

class QDialog;
class QWidget;

namespace telvista {

// Copies the whole of `live` into WorkingSettings, starts on window `firstWindow` (0-based;
// the menu passes 0) and runs the dialog modally on the UI thread. Returns IDOK (1) when the
// user closed it with OK, which has then written the whole working copy over `live`, and
// IDCANCEL (2) otherwise, with `live` untouched. `parent` owns the dialog's window (the
// control); it may be null.
int32_t RunSettingsDialog(GlobalConfig& live, int32_t firstWindow, QWidget* parent = nullptr);
// The same over both records, Telvista.ini's and TelvistaEx.ini's: OK writes both working
// copies over them, Cancel neither. (The form above takes LiveExSettings(), or a scratch
// record when there is none.)
int32_t RunSettingsDialog(GlobalConfig& live, ExSettings& liveEx, int32_t firstWindow,
                          QWidget* parent = nullptr);

// A test's hand on the modal dialog: called on the UI thread inside the dialog's modal loop
// once the dialog is shown; it may drive the controls (found by their id as object name)
// and end the dialog. A dialog still open when the driver returns is cancelled, so a test
// never blocks. Applies to every dialog run until it is replaced; an empty one removes it.
using SettingsDialogDriver = std::function<void(QDialog& dialog)>;
void SetSettingsDialogDriver(SettingsDialogDriver driver);

}  // namespace telvista
