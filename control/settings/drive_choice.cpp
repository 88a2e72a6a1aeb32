/*
 * Lists the fixed drives C: to Z: and repairs the stored choice of recording drives against them.
 * FixedDrives walks the Windows drive strings in four-byte entries. RepairDriveChoice drops drives
 * that are not offered, then picks a current drive, falling back to the drive named by DataFolder.
 */
#include "control/settings/drive_choice.h"

#include <cctype>
#include <cstdio>

#include "platform/files.h"

namespace telvista {
namespace {

// The drive index of DataFolder's letter; C: when DataFolder names no drive C..Z.
int DataFolderDrive(const GlobalConfig& config) {
  // Lower case counts: "d:\Data" gives 'D', which is index 1; "A:\..." or an empty folder gives 0
  // (C:).
  int letter = std::toupper(static_cast<unsigned char>(config.DataFolder[0]));
  return (letter >= 'C' && letter <= 'Z') ? letter - 'C' : 0;
}

}  // namespace

DriveSet FixedDrives() {
  DriveSet fixed{};
  char strings[100] = {};
  win::GetLogicalDriveStringsA(sizeof strings, strings);
  // Entries of four bytes, "C:\" and a zero; the list ends with an empty entry.
  for (const char* entry = strings; entry + 4 <= strings + sizeof strings; entry += 4) {
    if (entry[1] == '\0' && entry[2] == '\0') break;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(entry[0])));
    // A: and B: have no slot in DriveSet and are skipped.
    if (letter < 'C' || letter > 'Z') continue;
    // Only the three bytes "X:\" are passed, without the entry's terminating zero.
    if (win::GetDriveTypeA(std::string_view(entry, 3)) == win::DRIVE_FIXED)
      fixed[letter - 'C'] = true;
  }
  return fixed;
}

void RepairDriveChoice(GlobalConfig& config, const DriveSet& offered) {
  for (int j = 0; j < kDriveCount; ++j)
    if (!offered[j]) config.MemDisk[j] = 0;

  int current = config.MemCurrentDisk;
  // A current drive that is in range and still chosen is kept as it is.
  if (current >= 0 && current < kDriveCount && config.MemDisk[current] != 0) return;
  for (int j = 0; j < kDriveCount; ++j)
    if (config.MemDisk[j] != 0) {
      config.MemCurrentDisk = j;
      return;
    }
  // Example: offered C: and D:, MemDisk set only for E: and current 2. E: is cleared, nothing
  // remains chosen, and with DataFolder "D:\Data" MemDisk[1] becomes 1 and MemCurrentDisk becomes
  // 1.
  int system = DataFolderDrive(config);
  config.MemDisk[system] = 1;
  config.MemCurrentDisk = system;
}

std::string RecordingFolderOf(int32_t drive) {
  char folder[32];
  // The 32-byte buffer is more than the 14 characters the result needs.
  std::snprintf(folder, sizeof folder, "%c:\\NexrecFile", 'C' + DriveIndex(drive));
  return folder;
}

}  // namespace telvista
