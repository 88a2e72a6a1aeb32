// A prefix with a live settings record (so that the event log has its folder) and helpers to
// lay out a recording store and read the day's log.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "control/settings/settings_records.h"
#include "control/storage/drive_space.h"
#include "tests/support/temp_prefix.h"

namespace storage_test {

// Free space of the test's choosing: per drive either a fixed figure, or a capacity from
// which the bytes of the files under the drive's folder are taken (so deleting a file gives
// its space back).
class FakeSpace : public telvista::SpaceProbe {
 public:
  std::optional<telvista::DriveSpace> Query(char letter) override;
  void SetFixed(char letter, uint64_t freeBytes, uint64_t totalBytes, bool readOnly = false);
  void SetCapacity(char letter, const std::filesystem::path& folder, uint64_t totalBytes);
  void Remove(char letter);

 private:
  struct Drive {
    std::optional<telvista::DriveSpace> fixed;
    std::filesystem::path folder;
    uint64_t total = 0;
  };
  std::mutex mutex_;
  std::map<char, Drive> drives_;
};

class StorageFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes a file of `size` bytes at a Windows path, creating its folders.
  void Put(const std::string& winPath, size_t size);
  bool Exists(const std::string& winPath) const;
  std::vector<std::string> LogLines() const;
  size_t CountLines(const std::string& line) const;

  testing_support::TempPrefix prefix_;
  telvista::GlobalConfig config_{};
};

constexpr uint64_t kMiB = 1 << 20;

}  // namespace storage_test
