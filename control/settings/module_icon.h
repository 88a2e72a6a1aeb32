// The control module's icon (group icon 213), shown as the big icon of its dialogs.
#pragma once

#include <QIcon>

namespace telvista {

// Drawn in code until the module ships its icon as a resource; callers only see the QIcon.
QIcon ModuleIcon();

}  // namespace telvista
