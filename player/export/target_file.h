// A file written under a temporary name in its target folder and given its final name only
// at the end, never replacing an existing file. Until then it is invisible to the recording
// library (".name.XXXXXX.part" matches no recording pattern); destroyed without Commit it
// is removed, so a cancel or a failure leaves nothing behind.
#pragma once

#include <filesystem>
#include <string>

#include "player/export/export_error.h"

namespace tkl_export {

class TempTarget {
 public:
  TempTarget() = default;
  ~TempTarget();
  TempTarget(const TempTarget&) = delete;
  TempTarget& operator=(const TempTarget&) = delete;

  // Creates the temporary file (empty) beside `final`. Fails with kTargetExists when
  // `final` exists, and with the kind of the system's error otherwise.
  bool Create(const std::filesystem::path& final, ExportError* error);
  const std::filesystem::path& TempPath() const { return temp_; }
  const std::filesystem::path& FinalPath() const { return final_; }

  // Flushes the file to the drive (when `sync`) and renames it to its final name, failing
  // with kTargetExists when that name appeared meanwhile.
  bool Commit(bool sync, ExportError* error);
  // Removes a committed file again (the second of two files could not be committed).
  void Revoke();

 private:
  std::filesystem::path final_;
  std::filesystem::path temp_;
  bool created_ = false;
  bool committed_ = false;
};

// Flushes a folder's entries (new names) to the drive.
void SyncFolder(const std::filesystem::path& folder);

}  // namespace tkl_export
