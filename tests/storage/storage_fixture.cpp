/*
 * Gives storage tests a fake free-space probe and a fixture around a temporary prefix. FakeSpace
 * keeps, under one mutex, a per-letter entry that is either a fixed DriveSpace or a folder plus
 * capacity. For the folder kind, Query subtracts the bytes of the regular files found there. SetUp
 * installs the loaded settings as live and pins the fake local time, so the day's log file that
 * LogLines and CountLines read has a known name.
 */
#include "tests/storage/storage_fixture.h"

#include "control/settings/settings_store.h"
#include "platform/clock.h"

namespace storage_test {

namespace fs = std::filesystem;

std::optional<telvista::DriveSpace> FakeSpace::Query(char letter) {
  std::lock_guard lock(mutex_);
  auto it = drives_.find(letter);
  if (it == drives_.end()) return std::nullopt;
  if (it->second.fixed) return it->second.fixed;
  uint64_t used = 0;
  std::error_code ec;
  // Any iteration error ends the walk early. Symlinks are skipped, so a link to a counted file is
  // not charged twice.
  for (fs::recursive_directory_iterator f(it->second.folder, ec), end; !ec && f != end;
       f.increment(ec))
    if (f->is_regular_file(ec) && !f->is_symlink(ec)) used += f->file_size(ec);
  telvista::DriveSpace space;
  space.totalBytes = it->second.total;
  // When the files outgrow the capacity, zero free is reported rather than a wrapped-around
  // figure.
  space.freeBytes = used < space.totalBytes ? space.totalBytes - used : 0;
  return space;
}

void FakeSpace::SetFixed(char letter, uint64_t freeBytes, uint64_t totalBytes, bool readOnly) {
  std::lock_guard lock(mutex_);
  drives_[letter] = Drive{telvista::DriveSpace{freeBytes, totalBytes, readOnly}, {}, 0};
}

void FakeSpace::SetCapacity(char letter, const fs::path& folder, uint64_t totalBytes) {
  std::lock_guard lock(mutex_);
  drives_[letter] = Drive{std::nullopt, folder, totalBytes};
}

void FakeSpace::Remove(char letter) {
  std::lock_guard lock(mutex_);
  drives_.erase(letter);
}

void StorageFixture::SetUp() {
  telvista::LoadSettings(config_);
  fs::create_directories(prefix_.Host(config_.DataFolder));
  telvista::SetLiveSettings(&config_);
  platform::SetFakeLocalTime(platform::MakeLocalTime(2006, 12, 13, 10, 0, 0));
}

void StorageFixture::TearDown() {
  telvista::SetLiveSettings(nullptr);
}

void StorageFixture::Put(const std::string& winPath, size_t size) {
  const fs::path host = prefix_.Host(winPath);
  fs::create_directories(host.parent_path());
  testing_support::WriteBytes(host, std::string(size, 'r'));
}

bool StorageFixture::Exists(const std::string& winPath) const {
  std::error_code ec;
  return fs::exists(prefix_.Host(winPath), ec);
}

std::vector<std::string> StorageFixture::LogLines() const {
  win::SYSTEMTIME now;
  win::GetLocalTime(&now);
  char name[32];
  std::snprintf(name, sizeof name, "\\SysLogs\\%04d%02d%02d.log", now.wYear, now.wMonth, now.wDay);
  const std::string text =
      testing_support::ReadBytes(prefix_.Host(config_.DataFolder + std::string(name)));
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    // The first nine characters of each line are dropped so tests compare only the message;
    // shorter lines are kept whole.
    lines.push_back(line.size() >= 9 ? line.substr(9) : line);
    // Stepping past the CRLF means a trailing CRLF yields no empty last line.
    pos = end + 2;
  }
  return lines;
}

size_t StorageFixture::CountLines(const std::string& line) const {
  size_t n = 0;
  for (const auto& l : LogLines()) n += l == line;
  return n;
}

}  // namespace storage_test
