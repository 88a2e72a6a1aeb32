/*
 * Gives each test its own temporary folder holding a fresh prefix, and deletes that folder on
 * destruction after putting back the real clock. MapDrive and Host work through the process's
 * current prefix, so they rely on the one built here still being current. ReadBytes and WriteBytes
 * read and write whole host files.
 */
#include "tests/support/temp_prefix.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/clock.h"
#include "platform/paths.h"

namespace testing_support {
namespace fs = std::filesystem;

TempPrefix::TempPrefix() {
  std::string tmpl = (fs::temp_directory_path() / "telvista-test-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, so on success tmpl holds the created folder's path.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = tmpl;
  platform::Prefix::CreateFresh(root_);
}

TempPrefix::~TempPrefix() {
  platform::UseRealClock();
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(root_, ec);
}

fs::path TempPrefix::MapDrive(char letter, platform::DriveType type) {
  fs::path folder = root_ / (std::string("drive_") + static_cast<char>(std::tolower(letter)));
  platform::Prefix p = platform::Prefix::Current();
  p.MapDrive(letter, folder, type);
  return folder;
}

fs::path TempPrefix::Host(const std::string& winPath) const {
  auto p = platform::HostPath(winPath);
  if (!p) throw std::runtime_error("unmapped drive in " + winPath);
  return *p;
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testing_support
