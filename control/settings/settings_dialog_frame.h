// The settings dialog "系统设置": the window list on the left chooses the window whose
// connection settings the first tab and camera the fourth show; four tabs on the right hold
// the connection, storage, advanced and network camera pages. It edits WorkingSettings; OK copies the whole working copy
// over the live record at once, Cancel drops it.
#pragma once

#include <QDialog>
#include <QListWidget>

#include "control/settings/advanced_page.h"
#include "control/settings/camera_page.h"
#include "control/settings/connection_page.h"
#include "control/settings/ex_settings.h"
#include "control/settings/settings_records.h"
#include "control/settings/storage_page.h"
#include "control/settings/tab_control.h"

namespace telvista {

class SettingsDialog : public QDialog {
 public:
  // WorkingSettings and SelectedWindow must be set (RunSettingsDialog does it); `live` is
  // the record that OK writes and must outlive the dialog.
  SettingsDialog(GlobalConfig& live, ExSettings& liveEx, QWidget* parent);

  // OK: stores every page into WorkingSettings and copies it over the live record.
  void accept() override;

 private:
  void ShowTab(int index);
  void ChangeWindow(int row);

  GlobalConfig& live_;
  ExSettings& liveEx_;
  QListWidget* windows_;
  TabControl* tabs_;
  ConnectionPage* connection_;
  StoragePage* storage_;
  AdvancedPage* advanced_;
  CameraPage* camera_;
};

}  // namespace telvista
