#include "control/settings/storage_page.h"

#include <QGroupBox>

#include "control/settings/dialog_controls.h"
#include "control/settings/drive_choice.h"
#include "control/settings/working_settings.h"
#include "platform/qt/dialog_units.h"

namespace telvista {
namespace {

// The drive boxes stand in a grid of six columns and four rows, C: to H: in the first row.
constexpr int kColumns = 6;

}  // namespace

StoragePage::StoragePage(QWidget* parent) : QWidget(parent) {
  AddLabel(this, QStringLiteral("当前录像文件存放路径："), 10, 10, 120, 10);
  QLineEdit* folder = AddEdit(this, 1019, 10, 22, 180, 14);
  folder->setReadOnly(true);

  auto* group = new QGroupBox(QStringLiteral("录像文件存储到"), this);
  group->setGeometry(platform::DuRect(10, 46, 284, 88));
  for (int j = 0; j < kDriveCount; ++j) {
    QString letter = QString(QChar('C' + j)) + u':';
    // Inside the group box, 10 units from its left edge and 16 below its top.
    boxes_[j] = AddCheckBox(this, DriveBoxId(j), letter, 20 + (j % kColumns) * 44,
                            62 + (j / kColumns) * 16, 32, 12);
  }

  // Only the fixed drives are offered; the others stay disabled and are dropped from the
  // choice.
  DriveSet fixed = FixedDrives();
  for (int j = 0; j < kDriveCount; ++j) boxes_[j]->setEnabled(fixed[j]);
  RepairDriveChoice(WorkingSettings, fixed);

  folder->setText(platform::QFromGbk(RecordingFolderOf(WorkingSettings.MemCurrentDisk)));
  for (int j = 0; j < kDriveCount; ++j) boxes_[j]->setChecked(WorkingSettings.MemDisk[j] != 0);
}

void StoragePage::Store() {
  for (int j = 0; j < kDriveCount; ++j) WorkingSettings.MemDisk[j] = CheckState(boxes_[j]);
}

}  // namespace telvista
