/*
 * Moves the recording drive on to the next enabled one, wrapping past the last drive; the final
 * try returns to the starting drive and changes nothing.
 */
#include "control/module/recording_drive.h"

namespace telvista {

void EnsureRecordingDriveEnabled(GlobalConfig& config) {
  int c = DriveIndex(config.MemCurrentDisk);
  if (config.MemDisk[c] != 0) return;
  for (int tries = 0; tries < kDriveCount; ++tries) {
    c = c + 1 < kDriveCount ? c + 1 : 0;
    if (config.MemDisk[c] != 0) {
      config.MemCurrentDisk = c;
      return;
    }
  }
}

}  // namespace telvista
