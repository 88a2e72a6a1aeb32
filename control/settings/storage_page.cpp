#include "control/settings/storage_page.h"

#include <QGroupBox>
#include <algorithm>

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

  // Below the drives: what happens when the recording drive fills up.
  loopRecording_ =
      AddCheckBox(this, kLoopRecordingId, QStringLiteral("循环录像（磁盘满时覆盖最早的录像）"), 10,
                  142, 284, 12);
  AddLabel(this, QStringLiteral("磁盘保留空间："), 10, 162, 64, 10);
  reserve_ = AddEdit(this, kReserveId, 74, 160, 50, 14);
  AddLabel(this, QStringLiteral("MB（0：自动，2048MB与磁盘容量2%中较大者）"), 128, 162, 180, 10);
  loopRecording_->setChecked(WorkingExSettings.storage.loopRecording != 0);
  SetItemInt(reserve_, WorkingExSettings.storage.reserveMB);
}

void StoragePage::Store() {
  for (int j = 0; j < kDriveCount; ++j) WorkingSettings.MemDisk[j] = CheckState(boxes_[j]);
  WorkingExSettings.storage.loopRecording = CheckState(loopRecording_);
  WorkingExSettings.storage.reserveMB = std::max<int32_t>(ItemInt(reserve_), 0);
}

}  // namespace telvista
