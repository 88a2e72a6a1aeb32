// The About dialog (template 1): caption "About Telvista", the control's icon, the line
// "Telvista Control, Version 1.0" and an OK button. Shared by the automation method AboutBox
// and the context menu.
#pragma once

class QWidget;

namespace telvista {

constexpr int kAboutTemplate = 1;

// Runs the dialog modally, owned by `owner`.
void RunAboutDialog(QWidget* owner);

}  // namespace telvista
