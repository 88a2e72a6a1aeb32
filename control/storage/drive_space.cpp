/*
 * Measures a drive's space through the host folder it maps to, and sizes the free-space reserve of
 * a recording drive.
 */
#include "control/storage/drive_space.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <string>

#include "platform/paths.h"

namespace telvista {

std::optional<DriveSpace> HostSpaceProbe::Query(char letter) {
  const std::string root = std::string(1, letter) + ":\\";
  const auto host = platform::HostPath(root);
  if (!host) return std::nullopt;
  struct statvfs s {};
  if (::statvfs(host->c_str(), &s) != 0) return std::nullopt;
  DriveSpace space;
  space.freeBytes = static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
  space.totalBytes = static_cast<uint64_t>(s.f_blocks) * s.f_frsize;
  space.readOnly = (s.f_flag & ST_RDONLY) != 0;
  return space;
}

uint64_t ReserveBytes(int32_t reserveMB, uint64_t totalBytes) {
  constexpr uint64_t kMiB = 1 << 20;
  if (reserveMB > 0) return static_cast<uint64_t>(reserveMB) * kMiB;
  // With no user value, a 50 GiB drive gives 1 GiB, so 2048 MiB wins; a 500 GiB drive gives 10
  // GiB.
  return std::max<uint64_t>(2048 * kMiB, totalBytes / 50);
}

}  // namespace telvista
