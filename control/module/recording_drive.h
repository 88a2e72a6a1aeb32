// After the settings change: the recording drive must be one of the enabled drives.
#pragma once

#include "control/settings/settings_records.h"

namespace telvista {

// When MemDisk[MemCurrentDisk] is 0, moves MemCurrentDisk on to the next enabled drive
// (after Z: comes C:), trying each of the 24 drives once; with none enabled it stays.
void EnsureRecordingDriveEnabled(GlobalConfig& config);

}  // namespace telvista
