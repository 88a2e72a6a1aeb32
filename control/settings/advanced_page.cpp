/*
 * Advanced settings page: two labelled edit fields, loaded from WorkingSettings when the page is
 * built and written back when Store is called.
 */
#include "control/settings/advanced_page.h"

#include "control/settings/dialog_controls.h"
#include "control/settings/working_settings.h"

namespace telvista {

AdvancedPage::AdvancedPage(QWidget* parent) : QWidget(parent) {
  AddLabel(this, QStringLiteral("录像远程回放本地响应端口："), 10, 20, 112, 10);
  fileListPort_ = AddEdit(this, 1023, 124, 18, 56, 14);
  AddLabel(this, QStringLiteral("（默认值：9400）"), 184, 20, 80, 10);
  AddLabel(this, QStringLiteral("最多可使用窗口数量："), 10, 44, 112, 10);
  totalChannel_ = AddEdit(this, 1024, 124, 42, 56, 14);

  SetItemInt(fileListPort_, WorkingSettings.FileListPort);
  SetItemInt(totalChannel_, WorkingSettings.TotalChannel);
}

void AdvancedPage::Store() {
  // Both values are stored back without any range checks here.
  WorkingSettings.FileListPort = ItemInt(fileListPort_);
  WorkingSettings.TotalChannel = ItemInt(totalChannel_);
}

}  // namespace telvista
