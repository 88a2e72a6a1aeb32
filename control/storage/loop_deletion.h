// Loop recording's deletion: the oldest recordings of one drive's store go first (oldest day
// folder, then oldest start time), until the drive has its reserve of free space again.
//
// Only names of the recording store are touched: date folders YYYYMMDD directly in the store
// root and WWHHMMSS.Mp4 files directly in them (common/recording_store.h), regular files
// only; snapshots (CapFile), other names, links and anything deeper are left alone. A file
// that someone has marked in use (being recorded, played, copied or clipped; see
// platform/file_in_use.h) is passed over.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace telvista {

struct LoopDeletion {
  char letter = 'C';
  uint64_t reserveBytes = 0;
  // The local date of today as YYYYMMDD: a day folder emptied by the deletion is removed
  // only when it is older (the recorder may be about to create today's files).
  std::string today;
  // Free space of the drive now; nullopt when it cannot be read.
  std::function<std::optional<uint64_t>()> freeNow;
  // Called after each file deleted, with its Windows path.
  std::function<void(const std::string& winPath)> deleted;
  // Deletes only when the recordings there are enough to give the reserve back; otherwise
  // nothing (footage is not thrown away for a reserve it cannot buy). False: whatever it
  // takes, for when no drive at all can take new files.
  bool onlyIfEnough = true;
};

struct LoopDeletionResult {
  uint64_t freeBytes = 0;  // free space after the deletion (at least the estimate)
  int deletedFiles = 0;
  bool reserveMet = false;
};

// Deletes oldest recordings while the free space is below the reserve (see onlyIfEnough).
// `freeBytes` is the free space measured before. The free space counted after each deletion is the
// larger of the measurement and the estimate (space measured before plus the blocks freed), as some
// file systems give space back a little later.
LoopDeletionResult DeleteOldestRecordings(const LoopDeletion& job, uint64_t freeBytes);

}  // namespace telvista
