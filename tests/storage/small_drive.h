// A small tmpfs mounted on a folder for one test (see small_drive_main.cpp), or the reason
// why none can be made here, for the test to skip with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace storage_test {

void SetMountNamespaceError(std::string error);

class SmallDrive {
 public:
  SmallDrive(const std::filesystem::path& folder, uint64_t bytes);
  ~SmallDrive();  // unmounts
  SmallDrive(const SmallDrive&) = delete;
  SmallDrive& operator=(const SmallDrive&) = delete;

  // Empty when mounted.
  const std::string& Error() const { return error_; }
  // Fills the drive with a file of its own until it is full (ENOSPC) or `leave` bytes are
  // left; returns the file's host path. Filling it is not a recording.
  std::filesystem::path Fill(const std::string& name, uint64_t leave = 0);

 private:
  std::filesystem::path folder_;
  std::string error_;
  bool mounted_ = false;
};

}  // namespace storage_test
