/*
 * Builds the capture folders on a drive letter and a time-stamped snapshot file name, and creates
 * the folders. Every string is formatted by snprintf into a fixed buffer, so a result too long for
 * it is cut short.
 */
#include "player/ui/snapshot_name.h"

#include <cstdio>

#include "platform/files.h"

namespace pelvora {

std::string SnapshotFolder(int driveIndex) {
  char buf[64];
  // The letter is 'C' + driveIndex: 0 gives C and 1 gives D; the index is not range-checked.
  std::snprintf(buf, sizeof buf, "%c:\\NexrecFile\\CapFile\\", 'C' + driveIndex);
  return buf;
}

std::string SnapshotParentFolder(int driveIndex) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%c:\\NexrecFile\\", 'C' + driveIndex);
  return buf;
}

std::string SnapshotFileName(std::string_view folder, std::string_view path,
                             const win::SYSTEMTIME& t) {
  const std::string dir(folder);
  char buf[600];
  // Positions 27 and 28 are read only when the path has more than 37 characters.
  if (path.size() > 37) {
    std::snprintf(buf, sizeof buf, "%s%.4d%.2d%.2d%.2d%.2d%.2d%.3d%c%c.bmp", dir.c_str(), t.wYear,
                  t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, path[27],
                  path[28]);
  } else {
    // With %.2d and %.3d, a time of 09:05:07.042 gives 090507042, followed by 00.
    std::snprintf(buf, sizeof buf, "%s%.4d%.2d%.2d%.2d%.2d%.2d%.3d00.bmp", dir.c_str(), t.wYear,
                  t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  }
  return buf;
}

void EnsureSnapshotFolder(int driveIndex) {
  const std::string folder = SnapshotFolder(driveIndex);
  // Only an attribute value exactly equal to FILE_ATTRIBUTE_DIRECTORY counts as present. The
  // parent is created first, since each call makes one level; results are not checked.
  if (win::GetFileAttributesA(folder) != win::FILE_ATTRIBUTE_DIRECTORY) {
    win::CreateDirectoryA(SnapshotParentFolder(driveIndex));
    win::CreateDirectoryA(folder);
  }
}

}  // namespace pelvora
