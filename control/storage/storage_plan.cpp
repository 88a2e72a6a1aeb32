/*
 * Copies the enabled drives of a settings record and two storage settings into a StoragePlan,
 * turning each nonzero integer into a true flag.
 */
#include "control/storage/storage_plan.h"

#include "control/settings/settings_records.h"

namespace telvista {

StoragePlan MakeStoragePlan(const GlobalConfig& config, int32_t loopRecording, int32_t reserveMB) {
  StoragePlan plan;
  plan.configuredDrive = DriveIndex(config.MemCurrentDisk);
  for (int d = 0; d < kStorageDriveCount; ++d) plan.enabled[d] = config.MemDisk[d] != 0;
  plan.loopRecording = loopRecording != 0;
  plan.reserveMB = reserveMB;
  return plan;
}

}  // namespace telvista
