/*
 * Opens a regular file read-only and records its size once at open. Reads use pread at absolute
 * offsets and never go past that size, retrying on interruption and continuing after short reads.
 */
#include "tkl_player/recording_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_in_use.h"

namespace tkl {

std::shared_ptr<RecordingFile> RecordingFile::Open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  // Directories, devices and other non-regular files are refused and the descriptor is closed.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  platform::MarkInUse(fd);  // loop recording leaves a file being played alone
  return std::shared_ptr<RecordingFile>(new RecordingFile(fd, static_cast<uint64_t>(st.st_size)));
}

RecordingFile::~RecordingFile() {
  ::close(fd_);
}

size_t RecordingFile::Read(uint64_t pos, uint8_t* data, size_t size) const {
  if (pos >= size_) return 0;
  // The read is cut to the recorded size: size 1000, pos 900, 400 asked gives 100.
  if (size > size_ - pos) size = static_cast<size_t>(size_ - pos);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd_, data + done, size - done, static_cast<off_t>(pos + done));
    if (n < 0 && errno == EINTR) continue;
    // End of the file on disk or an error ends the loop; the caller gets fewer bytes than asked.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bytesRead_.fetch_add(done, std::memory_order_relaxed);
  return done;
}

void RecordingFile::AdviseSequential() const {
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

}  // namespace tkl
