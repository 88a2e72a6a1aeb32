// Files in use: who plays, copies, clips or records a recording marks the open file, and the
// loop recording of the live view deletes only files that nobody has marked.
//
// The mark is an advisory shared lock (flock LOCK_SH) on the open file description: it holds
// across processes (a separate playback process) and within one process (the live view and
// the playback module it loaded), and it goes away by itself when the file is closed or the
// process ends, so a crash never leaves a file marked for ever.
#pragma once

#include <filesystem>

namespace platform {

// Marks an open file as in use until it is closed. Never blocks; false when the mark could
// not be taken (the file is then being deleted at this very moment: reading goes on from
// the open descriptor, and the space comes back when it is closed).
bool MarkInUse(int fd);

// Deletes a regular file (never a directory or a symbolic link) only when no open file
// description holds a mark on it. The file is opened, locked exclusively without waiting,
// checked to still be the file at `path`, and unlinked while the lock is held. False when it
// is in use, missing, not a regular file or cannot be deleted.
bool DeleteIfUnused(const std::filesystem::path& path);

}  // namespace platform
