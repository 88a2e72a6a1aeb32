// The second tab of the settings dialog, "存储设置": the drives recordings may be stored on
// (MemDisk) and the folder of the drive in use (MemCurrentDisk); below them, TelvistaEx.ini's
// loop recording (1045) and the reserve of free space kept on the recording drive (1046).
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QWidget>
#include <array>

#include "control/settings/settings_records.h"

namespace telvista {

class StoragePage : public QWidget {
 public:
  // Offers the machine's fixed drives only and repairs the drive choice in WorkingSettings
  // at once (it reaches the live record only through OK).
  explicit StoragePage(QWidget* parent);

  // WorkingSettings.MemDisk <- the drive boxes. MemCurrentDisk is left as it is. Loop
  // recording and the reserve go into WorkingExSettings.storage; a reserve typed below 0 is
  // 0 (automatic).
  void Store();

  static constexpr int kLoopRecordingId = 1045;
  static constexpr int kReserveId = 1046;

  // The control id of the box of drive j (0 = C: ... 23 = Z:); 1043 is not used.
  static int DriveBoxId(int j) { return j < 23 ? 1020 + j : 1044; }

 private:
  std::array<QCheckBox*, kDriveCount> boxes_{};
  QCheckBox* loopRecording_ = nullptr;
  QLineEdit* reserve_ = nullptr;
};

}  // namespace telvista
