// Free space of the prefix's drives, behind an interface so that the housekeeping policy can
// be tested with space figures of the test's choosing.
#pragma once

#include <cstdint>
#include <optional>

namespace telvista {

struct DriveSpace {
  uint64_t freeBytes = 0;   // what an unprivileged writer may still use
  uint64_t totalBytes = 0;  // size of the file system
  bool readOnly = false;    // mounted read-only
};

class SpaceProbe {
 public:
  virtual ~SpaceProbe() = default;
  // The space of drive `letter` ('C'..'Z'); nullopt when the drive is not mapped or its
  // folder cannot be reached (a removed disk).
  virtual std::optional<DriveSpace> Query(char letter) = 0;
};

// statvfs of the host folder a drive is mapped to.
class HostSpaceProbe : public SpaceProbe {
 public:
  std::optional<DriveSpace> Query(char letter) override;
};

// The reserve of free space kept on a recording drive: `reserveMB` MiB as the user set it, or
// with 0 (or less) the larger of 2048 MiB and 2 % of the drive.
uint64_t ReserveBytes(int32_t reserveMB, uint64_t totalBytes);

// Free space below which no new recording file is started on a drive: a file there would
// fail at once.
constexpr uint64_t kRecordableFreeBytes = 8ull << 20;

}  // namespace telvista
