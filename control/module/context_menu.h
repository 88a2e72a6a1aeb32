// The context menu over the pane area (menu resource 102): a picture layout submenu, then
// the commands on the selected window, the playback launch, sound, full screen, settings and
// About. Every item is enabled and unchecked; each action carries its command id as data
// and as object name.
#pragma once

#include <QMenu>

namespace telvista {

// The first popup of menu 102, owned by `parent`.
QMenu* BuildContextMenu(QWidget* parent);

}  // namespace telvista
