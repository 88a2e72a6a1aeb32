/*
 * Implements the in-use mark with flock. A shared lock marks a file, and deletion takes an
 * exclusive lock without waiting, so it fails while any mark is held.
 */
#include "platform/file_in_use.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool MarkInUse(int fd) {
  if (fd < 0) return false;
  int r;
  do r = ::flock(fd, LOCK_SH | LOCK_NB);
  while (r != 0 && errno == EINTR);
  return r == 0;
}

bool DeleteIfUnused(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool deleted = false;
  struct stat opened {
  }, named{};
  // Comparing device and inode ensures the path still names the locked file.
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
      named.st_ino == opened.st_ino) {
    deleted = ::unlink(path.c_str()) == 0;
  }
  ::close(fd);  // releases the lock
  return deleted;
}

}  // namespace platform
