// A fresh prefix in a temporary folder for one test: drive C: with its system directory,
// made the process's prefix; removed again (and the real clock restored) at the end.
#pragma once

#include <filesystem>
#include <string>

#include "platform/prefix.h"

namespace testing_support {

class TempPrefix {
 public:
  TempPrefix();
  ~TempPrefix();
  TempPrefix(const TempPrefix&) = delete;
  TempPrefix& operator=(const TempPrefix&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  // Host folder of C:.
  std::filesystem::path DriveC() const { return root_ / "drive_c"; }
  // Maps a letter to a new folder "drive_<letter>" in the prefix.
  std::filesystem::path MapDrive(char letter, platform::DriveType type);
  // Host path of a Windows path (must be on a mapped drive).
  std::filesystem::path Host(const std::string& winPath) const;

 private:
  std::filesystem::path root_;
};

// Reads a whole host file as bytes ("" when missing).
std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace testing_support
