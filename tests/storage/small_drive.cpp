/*
 * Mounts a size-limited tmpfs on a folder for one test, or records why it cannot, and detaches it
 * on destruction. A process-wide error string decides whether mounting is tried at all: until
 * SetMountNamespaceError replaces its non-empty default with an empty string, every SmallDrive
 * just reports that string. Fill then writes one file until free space falls to a floor.
 */
#include "tests/storage/small_drive.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace storage_test {
namespace {
std::string g_namespaceError = "the test's main did not enter a mount namespace";
}

void SetMountNamespaceError(std::string error) {
  g_namespaceError = std::move(error);
}

SmallDrive::SmallDrive(const std::filesystem::path& folder, uint64_t bytes) : folder_(folder) {
  if (!g_namespaceError.empty()) {
    error_ = g_namespaceError;
    return;
  }
  std::filesystem::create_directories(folder);
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    error_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

SmallDrive::~SmallDrive() {
  // MNT_DETACH lets the unmount go through even while a file under the folder is still open.
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

std::filesystem::path SmallDrive::Fill(const std::string& name, uint64_t leave) {
  const auto path = folder_ / name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return path;
  std::vector<char> block(64 * 1024, 'f');
  for (;;) {
    struct statvfs s {};
    if (::statvfs(folder_.c_str(), &s) != 0) break;
    const uint64_t free = static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
    if (free <= leave) break;
    // Each write is capped at the room above `leave`: with 100 KiB free and `leave` at 64 KiB, 36
    // KiB is written instead of a full 64 KiB block.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), free - leave));
    if (::write(fd, block.data(), n) <= 0) break;
  }
  ::close(fd);
  return path;
}

}  // namespace storage_test
