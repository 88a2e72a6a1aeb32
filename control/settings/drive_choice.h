// The recording drives that the storage page offers, and the repair of the drive choice
// (MemDisk, MemCurrentDisk) against them.
#pragma once

#include <array>
#include <string>

#include "control/settings/settings_records.h"

namespace telvista {

// One flag per drive letter C..Z (index 0 = C:).
using DriveSet = std::array<bool, kDriveCount>;

// The fixed drives C..Z of the machine, read from its drive strings with a buffer of 100
// bytes. A machine with more drive letters than that buffer holds offers no drive at all.
DriveSet FixedDrives();

// Clears MemDisk for every drive not offered; when the current drive is no longer chosen
// (or is no drive index at all), moves MemCurrentDisk to the first chosen drive; when no
// drive is chosen, chooses the drive of DataFolder (the system drive), offered or not.
void RepairDriveChoice(GlobalConfig& config, const DriveSet& offered);

// "X:\NexrecFile", the recording folder of drive index `drive`.
std::string RecordingFolderOf(int32_t drive);

}  // namespace telvista
