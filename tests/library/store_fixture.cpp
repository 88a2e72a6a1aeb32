/*
 * Lays out a recording store under a temporary prefix. The constructor maps D: as fixed and E: as
 * removable and moves the current directory into the prefix. The helpers create files and folders
 * by Windows path, and LogOf reads a day's log from SysLogs under the prefix root.
 */
#include "tests/library/store_fixture.h"

#include <fstream>

namespace library_test {
namespace fs = std::filesystem;

StoreTest::StoreTest() {
  prefix_.MapDrive('D', platform::DriveType::Fixed);
  prefix_.MapDrive('E', platform::DriveType::Removable);
  oldDirectory_ = fs::current_path();
  fs::current_path(prefix_.Root());
}

StoreTest::~StoreTest() {
  std::error_code ec;
  // The error_code overload keeps a failed restore from throwing out of the destructor.
  fs::current_path(oldDirectory_, ec);
}

void StoreTest::Touch(const std::string& winPath, uint64_t size) {
  fs::path host = prefix_.Host(winPath);
  fs::create_directories(host.parent_path());
  // Truncating empties any existing file, so resize_file sets exactly the requested size.
  std::ofstream(host, std::ios::binary | std::ios::trunc).flush();
  fs::resize_file(host, size);
}

void StoreTest::TouchAll(const std::vector<std::string>& winPaths) {
  for (const auto& p : winPaths) Touch(p);
}

void StoreTest::MakeFolder(const std::string& winPath) {
  fs::create_directories(prefix_.Host(winPath));
}

std::string StoreTest::LogOf(const std::string& day) const {
  return testing_support::ReadBytes(prefix_.Root() / "SysLogs" / (day + ".log"));
}

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
  return s;
}

std::vector<std::string> PathsOf(const std::vector<pelvora::RecordingRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.path);
  return out;
}

}  // namespace library_test
