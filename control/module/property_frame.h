// The property frame of the Properties verb: a modal dialog with one tab per property page.
#pragma once

#include <QWidget>
#include <vector>

#include "platform/component.h"

namespace telvista {

// Shows the pages (class ids of this module's pages) modally, owned by `owner`.
void ShowPropertyFrame(QWidget* owner, const std::vector<platform::Guid>& pages);

}  // namespace telvista
