// What the storage housekeeping works from: a plain copy of the settings it needs, handed to
// it by the control (at start and after the settings dialog), so that its thread never reads
// the live settings record.
#pragma once

#include <array>
#include <cstdint>

namespace telvista {

struct GlobalConfig;

constexpr int kStorageDriveCount = 24;  // C: .. Z:

struct StoragePlan {
  int configuredDrive = 0;                         // MemCurrentDisk: drive index, 0 = C:
  std::array<bool, kStorageDriveCount> enabled{};  // MemDisk
  bool loopRecording = true;                       // [Storage] LoopRecording
  int32_t reserveMB = 0;                           // [Storage] ReserveMB, 0 = automatic
};

// The plan of a settings record (drives) and the storage settings of TelvistaEx.ini.
StoragePlan MakeStoragePlan(const GlobalConfig& config, int32_t loopRecording, int32_t reserveMB);

}  // namespace telvista
