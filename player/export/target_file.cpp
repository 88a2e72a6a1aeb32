/*
 * Writes a file under a hidden temporary name beside its target and gives it the target name only
 * on Commit, never replacing an existing file. Create checks that the target is absent and its
 * folder exists, then reserves a free temporary name with an exclusive create. Commit optionally
 * flushes the file and then renames it without replacing. The destructor removes a temporary file
 * that was created but not committed, Revoke removes a committed file again, and SyncFolder
 * flushes a folder's new entries.
 */
#include "player/export/target_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace tkl_export {
namespace {

ExportError ErrnoError(int err, const std::filesystem::path& path) {
  return {KindOfWriteErrno(err), path.string() + ": " + std::strerror(err)};
}

// rename() that never replaces: the kernel's RENAME_NOREPLACE, or on file systems without it
// a hard link (which fails on an existing name) and the removal of the old name.
int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // EINVAL and ENOSYS mean the kernel or file system lacks RENAME_NOREPLACE, so only these fall
  // back to linking; any other error, EEXIST among them, is returned as it is.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // link fails with EEXIST on an existing name, which keeps the no-replace rule; a failure to
  // remove the old name afterwards is not reported.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

TempTarget::~TempTarget() {
  // Revoke clears both flags, so after it the destructor unlinks nothing.
  if (created_ && !committed_) ::unlink(temp_.c_str());
}

bool TempTarget::Create(const std::filesystem::path& final, ExportError* error) {
  final_ = final;
  struct stat st {};
  // lstat rather than stat, so a symbolic link at the final name counts as existing even when it
  // points nowhere.
  if (::lstat(final.c_str(), &st) == 0) {
    if (error) *error = {ExportErrorKind::kTargetExists, final.string()};
    return false;
  }
  // A bare file name has no parent, so the current directory is used.
  const std::filesystem::path folder = final.has_parent_path() ? final.parent_path() : ".";
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (error) *error = {ExportErrorKind::kTargetFolderMissing, folder.string()};
    return false;
  }
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    // Six hex digits from 24 random bits; "clip.mp4" becomes ".clip.mp4.3fa1c2.part", and the
    // twelve-character suffix fits the 16-byte buffer.
    std::snprintf(suffix, sizeof suffix, ".%06x.part", rd() & 0xFFFFFF);
    temp_ = folder / ("." + final.filename().string() + suffix);
    // O_EXCL makes the create fail with EEXIST when the name is taken, so two targets never share
    // a temporary file; only EEXIST moves on to the next of the 100 attempts.
    const int fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      created_ = true;
      return true;
    }
    if (errno != EEXIST) {
      if (error) *error = ErrnoError(errno, final);
      return false;
    }
  }
  if (error)
    *error = {ExportErrorKind::kWriteFailed, "no free temporary name in " + folder.string()};
  return false;
}

bool TempTarget::Commit(bool sync, ExportError* error) {
  if (sync) {
    const int fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    // errno is read before close, which could overwrite it; when open failed it holds open's
    // error.
    const int err = errno;
    if (fd >= 0) ::close(fd);
    if (!ok) {
      if (error) *error = ErrnoError(err, final_);
      return false;
    }
  }
  if (const int err = RenameNoReplace(temp_, final_); err != 0) {
    if (error) *error = ErrnoError(err, final_);
    return false;
  }
  committed_ = true;
  return true;
}

void TempTarget::Revoke() {
  if (committed_) ::unlink(final_.c_str());
  committed_ = false;
  created_ = false;
}

void SyncFolder(const std::filesystem::path& folder) {
  // An empty folder means the current directory; a failed open and a failed fsync are both
  // ignored.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace tkl_export
