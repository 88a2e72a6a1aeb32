// The small-drive tests run in a mount namespace of their own, where they mount small tmpfs
// drives that nothing outside sees. Entered before any thread exists (a user namespace asks
// for a single-threaded process); as root a mount namespace alone is enough.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tests/storage/small_drive.h"

namespace storage_test {
namespace {

bool WriteProcFile(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

std::string EnterMountNamespace() {
  if (::unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
      return std::string("no mount namespace: ") + std::strerror(errno);
    WriteProcFile("/proc/self/setgroups", "deny");
    if (!WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return std::string("no user mapping: ") + std::strerror(errno);
  }
  // What is mounted here stays here.
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("mounts not private: ") + std::strerror(errno);
  return {};
}

}  // namespace
}  // namespace storage_test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  storage_test::SetMountNamespaceError(storage_test::EnterMountNamespace());
  return RUN_ALL_TESTS();
}
