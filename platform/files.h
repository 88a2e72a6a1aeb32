// File and drive operations of the original platform, on the prefix's drives. Paths are
// Windows-style GBK bytes (see paths.h); results match what the system's callers test for.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"

namespace win {

// FILE_ATTRIBUTE_DIRECTORY (exactly 0x10) for a plain directory, FILE_ATTRIBUTE_NORMAL (0x80)
// for a writable regular file (0x01 added when read-only), INVALID_FILE_ATTRIBUTES when the
// path does not exist or its drive is not mapped.
uint32_t GetFileAttributesA(std::string_view path);

// Creates one directory level; false if it exists already or its parent is missing.
bool CreateDirectoryA(std::string_view path);
bool RemoveDirectoryA(std::string_view path);
bool DeleteFileA(std::string_view path);

// "C:\Windows\System32" copied into buf (GBK, NUL-terminated); returns its length, or the size
// needed (with the NUL) when buf is too small.
unsigned GetSystemDirectoryA(char* buf, unsigned size);

// The drive strings "C:\<NUL>D:\<NUL>...<NUL>" of the mapped drives, 4 bytes a drive plus the
// final NUL; returns the length without the final NUL, or the size needed when too small.
unsigned GetLogicalDriveStringsA(unsigned size, char* buf);
// DRIVE_* of a root such as "D:\"; DRIVE_NO_ROOT_DIR for an unmapped letter.
unsigned GetDriveTypeA(std::string_view root);

// One entry found by FindFiles.
struct FindData {
  std::string name;  // GBK
  uint32_t attributes = 0;
  uint64_t size = 0;  // bytes, full 64-bit size
  int64_t writeTimeNs = 0;  // last modification, nanoseconds since the epoch
};

// The entries of a folder whose name matches the last component of `pattern` ("*" any run,
// "?" exactly one character), without regard to case, like FindFirstFileA/FindNextFileA.
// "." and ".." are not returned. Order: by name, byte order of the host names.
std::vector<FindData> FindFiles(std::string_view pattern);

// Matches a name against a pattern of "*" and "?" without regard to case; "*.*" matches
// every name. Characters (not bytes) are counted, in GBK.
bool MatchPattern(std::string_view pattern, std::string_view name);

enum class Disposition {
  CreateAlways,  // create, or truncate an existing file
  OpenAlways,    // open, or create when missing
  OpenExisting,  // open only when it exists
  CreateNew,     // create only when missing
};

enum class Access { Read, Write, ReadWrite };

// An open file; movable, closes on destruction. Writes go to the file without buffering.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  static File Open(std::string_view path, Access access, Disposition disposition,
                   bool append = false);

  bool IsOpen() const { return fd_ >= 0; }
  // Writes all of data (retrying short writes); false on any failure.
  bool Write(const void* data, size_t size);
  // Reads up to size bytes; returns the count or -1.
  long Read(void* data, size_t size);
  bool Seek(int64_t offset);
  bool SeekEnd();
  int64_t Size() const;
  bool Sync();
  void Close();
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Appends bytes to a file, creating it when missing, in one open-append-write-close. The
// bytes go in with one write on a file opened for appending, so concurrent appenders in this
// and other processes never overwrite each other.
bool AppendToFile(std::string_view path, std::string_view bytes);

// Progress of CopyFileExA: bytes copied so far and in all. Return false to cancel.
using CopyProgress = std::function<bool(uint64_t copied, uint64_t total)>;

enum class CopyResult { Ok, SourceMissing, TargetExists, Cancelled, Failed };

// Copies a file with the kernel's copy (copy_file_range) where the file system allows it,
// reporting progress every chunk; `cancel` set from another thread stops it. With
// failIfExists an existing target is left untouched. A cancelled or failed copy removes the
// partly written target.
CopyResult CopyFileExA(std::string_view source, std::string_view target, bool failIfExists,
                       const CopyProgress& progress = {},
                       const std::atomic<bool>* cancel = nullptr);

}  // namespace win
