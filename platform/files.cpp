/*
 * Implements the win file functions on the host. Each GBK Windows-style path is mapped through
 * HostPath, and a path that cannot be mapped makes the call fail. Names are compared by decoding
 * GBK to code points, lowering only ASCII letters, and matching * and ? over the code points. File
 * owns one descriptor and closes it on destruction or move assignment. CopyFileExA uses
 * copy_file_range and falls back to read and write. It marks the source in use and removes the
 * target on failure or cancel.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/file_in_use.h"
#include "platform/gbk.h"
#include "platform/paths.h"
#include "platform/prefix.h"

namespace win {
namespace fs = std::filesystem;

namespace {

std::string HostString(std::string_view path) {
  // A path that cannot be mapped gives an empty string, which every caller treats as failure.
  auto host = platform::HostPath(path);
  return host ? host->string() : std::string();
}

std::u32string Decode(std::string_view gbk) {
  std::string utf8 = platform::GbkToUtf8(gbk);
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = c;
    int extra = 0;
    // The lead byte picks the sequence length and its payload bits start the code point. For
    // example, C3 A9 gives 0xE9.
    if (c >= 0xF0)
      cp = c & 0x07, extra = 3;
    else if (c >= 0xE0)
      cp = c & 0x0F, extra = 2;
    else if (c >= 0xC0)
      cp = c & 0x1F, extra = 1;
    ++i;
    // A sequence cut short at the end keeps the bits read so far.
    for (int k = 0; k < extra && i < utf8.size(); ++k, ++i)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    // Only ASCII is folded to lower case, so other letters match only in the same case.
    if (cp < 0x80) cp = static_cast<char32_t>(std::tolower(static_cast<int>(cp)));
    out.push_back(cp);
  }
  return out;
}

bool Match(const std::u32string& p, const std::u32string& s) {
  // Iterative wildcard match with backtracking to the last '*'.
  size_t pi = 0, si = 0, star = std::u32string::npos, mark = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == U'?' || p[pi] == s[si])) {
      ++pi, ++si;
    } else if (pi < p.size() && p[pi] == U'*') {
      // star records where the last * is in the pattern, and mark records the string position
      // where it began matching.
      star = pi++;
      mark = si;
    } else if (star != std::u32string::npos) {
      // On a mismatch after a *, the * takes one more character and matching resumes. For example,
      // with "*b" against "ab", the * first matches nothing, "a" fails against "b", then the *
      // takes "a" and "b" matches.
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == U'*') ++pi;
  return pi == p.size();
}

uint32_t AttributesOf(const struct stat& st) {
  // Directories get only the directory bit. Other files are read-only when the owner lacks write
  // permission, and normal otherwise.
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  uint32_t a = FILE_ATTRIBUTE_NORMAL;
  if ((st.st_mode & S_IWUSR) == 0) a = FILE_ATTRIBUTE_READONLY;
  return a;
}

}  // namespace

uint32_t GetFileAttributesA(std::string_view path) {
  std::string host = HostString(path);
  struct stat st {};
  if (host.empty() || stat(host.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
  return AttributesOf(st);
}

bool CreateDirectoryA(std::string_view path) {
  std::string host = HostString(path);
  return !host.empty() && mkdir(host.c_str(), 0777) == 0;
}

bool RemoveDirectoryA(std::string_view path) {
  std::string host = HostString(path);
  return !host.empty() && rmdir(host.c_str()) == 0;
}

bool DeleteFileA(std::string_view path) {
  std::string host = HostString(path);
  struct stat st {};
  // lstat makes a symbolic link be removed itself rather than its target; directories are refused.
  if (host.empty() || lstat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return unlink(host.c_str()) == 0;
}

unsigned GetSystemDirectoryA(char* buf, unsigned size) {
  const size_t len = std::strlen(platform::kSystemDirectory);
  // With a null or too-small buffer, the result is the size needed including the terminator. On
  // success it is the length without the terminator.
  if (buf == nullptr || size < len + 1) return static_cast<unsigned>(len + 1);
  std::memcpy(buf, platform::kSystemDirectory, len + 1);
  return static_cast<unsigned>(len);
}

unsigned GetLogicalDriveStringsA(unsigned size, char* buf) {
  std::string all;
  const platform::Prefix prefix = platform::Prefix::Current();
  // Each drive adds "X:\" and a NUL, and one more NUL ends the list. For example, drives C and D
  // fill 9 bytes and return 8.
  for (const auto& d : prefix.Drives()) {
    all += d.letter;
    all += ":\\";
    all += '\0';
  }
  if (buf == nullptr || size < all.size() + 1) return static_cast<unsigned>(all.size() + 1);
  std::memcpy(buf, all.data(), all.size());
  buf[all.size()] = '\0';
  return static_cast<unsigned>(all.size());
}

unsigned GetDriveTypeA(std::string_view root) {
  // Only the letter before the colon is looked at.
  if (root.size() < 2 || root[1] != ':') return DRIVE_NO_ROOT_DIR;
  auto d = platform::Prefix::Current().Drive(root[0]);
  if (!d) return DRIVE_NO_ROOT_DIR;
  switch (d->type) {
    case platform::DriveType::Fixed:
      return DRIVE_FIXED;
    case platform::DriveType::Removable:
      return DRIVE_REMOVABLE;
    case platform::DriveType::Remote:
      return DRIVE_REMOTE;
    case platform::DriveType::Cdrom:
      return DRIVE_CDROM;
    case platform::DriveType::Ramdisk:
      return DRIVE_RAMDISK;
  }
  return DRIVE_UNKNOWN;
}

bool MatchPattern(std::string_view pattern, std::string_view name) {
  // The two catch-all patterns match any name without decoding.
  if (pattern == "*.*" || pattern == "*") return true;
  return Match(Decode(pattern), Decode(name));
}

std::vector<FindData> FindFiles(std::string_view pattern) {
  std::vector<FindData> out;
  // Split at the last separator; it is ASCII in GBK only when not a trail byte, so split the
  // UTF-8 form and convert the folder back.
  std::string utf8 = platform::GbkToUtf8(pattern);
  size_t cut = utf8.find_last_of("\\/");
  std::string folderUtf8 = cut == std::string::npos ? std::string() : utf8.substr(0, cut + 1);
  std::string patUtf8 = cut == std::string::npos ? utf8 : utf8.substr(cut + 1);
  // A bare "C:" gets a backslash so that it names the drive's root.
  if (folderUtf8.size() == 2 && folderUtf8[1] == ':') folderUtf8 += '\\';
  // With no folder, the current directory is listed.
  auto host = platform::HostPath(platform::Utf8ToGbk(folderUtf8.empty() ? "." : folderUtf8));
  if (!host) return out;
  std::u32string pat = Decode(platform::Utf8ToGbk(patUtf8));
  const bool all = patUtf8 == "*.*" || patUtf8 == "*";
  std::error_code ec;
  std::vector<std::string> names;
  // A read error stops the listing but keeps the names read so far.
  for (fs::directory_iterator it(*host, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  // Names are sorted as host byte strings, so the results come in a stable order.
  std::sort(names.begin(), names.end());
  for (const auto& n : names) {
    std::string gbk = platform::Utf8ToGbk(n);
    if (!all && !Match(pat, Decode(gbk))) continue;
    struct stat st {};
    // Entries that vanish or cannot be stat'ed are skipped. stat follows links, so a link reports
    // its target.
    if (stat((*host / n).c_str(), &st) != 0) continue;
    FindData fd;
    fd.name = gbk;
    fd.attributes = AttributesOf(st);
    fd.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    // The modification time is combined into whole nanoseconds since 1970.
    fd.writeTimeNs = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    out.push_back(std::move(fd));
  }
  return out;
}

File::File(File&& other) noexcept : fd_(other.fd_) {
  // The source is left at -1 so that only one object closes the descriptor.
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  // Self-assignment does nothing; otherwise the current descriptor is closed first.
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  Close();
}

File File::Open(std::string_view path, Access access, Disposition disposition, bool append) {
  File f;
  std::string host = HostString(path);
  if (host.empty()) return f;
  int flags = O_CLOEXEC;
  flags |= access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
  switch (disposition) {
    case Disposition::CreateAlways:
      flags |= O_CREAT | O_TRUNC;
      break;
    case Disposition::OpenAlways:
      flags |= O_CREAT;
      break;
    case Disposition::OpenExisting:
      break;
    case Disposition::CreateNew:
      flags |= O_CREAT | O_EXCL;
      break;
  }
  if (append) flags |= O_APPEND;
  // The 0666 mode is narrowed by the process umask.
  f.fd_ = ::open(host.c_str(), flags, 0666);
  if (f.fd_ >= 0) {
    struct stat st {};
    // A directory can open read-only without error, so it is closed here to make opening one fail.
    if (fstat(f.fd_, &st) != 0 || S_ISDIR(st.st_mode)) f.Close();
  }
  return f;
}

bool File::Write(const void* data, size_t size) {
  if (fd_ < 0) return false;
  const char* p = static_cast<const char*>(data);
  // Loops until every byte is written, retrying on EINTR; a zero-byte write counts as failure.
  while (size > 0) {
    ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

long File::Read(void* data, size_t size) {
  if (fd_ < 0) return -1;
  ssize_t n;
  do n = ::read(fd_, data, size);
  while (n < 0 && errno == EINTR);
  // Returns the bytes read, 0 at end of file, and -1 on error or when closed.
  return static_cast<long>(n);
}

bool File::Seek(int64_t offset) {
  // Succeeds only when the new position equals offset, so a negative offset fails.
  return fd_ >= 0 && lseek(fd_, offset, SEEK_SET) == offset;
}

bool File::SeekEnd() {
  return fd_ >= 0 && lseek(fd_, 0, SEEK_END) >= 0;
}

int64_t File::Size() const {
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool File::Sync() {
  return fd_ >= 0 && fsync(fd_) == 0;
}

void File::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

bool AppendToFile(std::string_view path, std::string_view bytes) {
  File f = File::Open(path, Access::Write, Disposition::OpenAlways, /*append=*/true);
  if (!f.IsOpen()) return false;
  // One write() on an O_APPEND file: the kernel moves to the end and writes as one step.
  ssize_t n;
  do n = ::write(f.Fd(), bytes.data(), bytes.size());
  while (n < 0 && errno == EINTR);
  // A short write gives false.
  return n == static_cast<ssize_t>(bytes.size());
}

CopyResult CopyFileExA(std::string_view source, std::string_view target, bool failIfExists,
                       const CopyProgress& progress, const std::atomic<bool>* cancel) {
  std::string src = HostString(source), dst = HostString(target);
  // A source path that cannot be mapped counts as missing; a target path that cannot be mapped is
  // a plain failure.
  if (src.empty()) return CopyResult::SourceMissing;
  if (dst.empty()) return CopyResult::Failed;
  int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return CopyResult::SourceMissing;
  // The result of the mark is not checked; the copy goes on from the open descriptor either way.
  platform::MarkInUse(in);  // loop recording leaves a file being copied alone
  struct stat st {};
  if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(in);
    return CopyResult::SourceMissing;
  }
  // O_EXCL makes the no-overwrite rule atomic: a file that appears meanwhile is kept too.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
  int out = ::open(dst.c_str(), flags, 0666);
  if (out < 0) {
    int err = errno;
    ::close(in);
    return err == EEXIST ? CopyResult::TargetExists : CopyResult::Failed;
  }
  const uint64_t total = static_cast<uint64_t>(st.st_size);
  uint64_t copied = 0;
  CopyResult result = CopyResult::Ok;
  bool useKernel = true;
  std::vector<char> buffer;
  constexpr size_t kChunk = 8u << 20;
  // progress is first called with zero copied, before any data moves, and a false answer cancels
  // the copy.
  if (progress && !progress(0, total)) result = CopyResult::Cancelled;
  while (result == CopyResult::Ok) {
    if (cancel && cancel->load()) {
      result = CopyResult::Cancelled;
      break;
    }
    ssize_t n = -1;
    if (useKernel) {
      n = copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
      // These errors mean the kernel cannot copy between these two files, for example across file
      // systems. Nothing was copied, so the same chunk is retried with read and write.
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        useKernel = false;
        continue;
      }
    } else {
      // The 1 MiB buffer is allocated only on the first fallback read.
      if (buffer.empty()) buffer.resize(1u << 20);
      n = ::read(in, buffer.data(), buffer.size());
      if (n > 0) {
        ssize_t off = 0;
        while (off < n) {
          ssize_t w = ::write(out, buffer.data() + off, static_cast<size_t>(n - off));
          if (w <= 0) {
            if (w < 0 && errno == EINTR) continue;
            n = -1;
            break;
          }
          off += w;
        }
      }
    }
    if (n < 0) {
      // An interrupted copy_file_range or read is simply retried.
      if (errno == EINTR) continue;
      result = CopyResult::Failed;
      break;
    }
    // A count of zero means the end of the source was reached.
    if (n == 0) break;
    copied += static_cast<uint64_t>(n);
    if (progress && !progress(copied, total)) result = CopyResult::Cancelled;
  }
  ::close(in);
  // A failing close of the target can mean data was not written, so an otherwise good copy is
  // reported as failed.
  if (::close(out) != 0 && result == CopyResult::Ok) result = CopyResult::Failed;
  // Any failed or cancelled copy unlinks the target path, so no partial file remains under that
  // name.
  if (result != CopyResult::Ok) ::unlink(dst.c_str());
  return result;
}

}  // namespace win
