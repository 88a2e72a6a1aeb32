#include "control/storage/loop_deletion.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/recording_store.h"
#include "platform/file_in_use.h"
#include "platform/paths.h"

namespace telvista {
namespace {

namespace fs = std::filesystem;

// Entries of `folder` whose own type (links not followed) is `type` and whose name passes
// `accept`, by name.
std::vector<std::string> Names(const fs::path& folder, fs::file_type type,
                               bool (*accept)(std::string_view)) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->symlink_status(typeError).type() != type || typeError) continue;
    std::string name = it->path().filename().string();
    if (accept(name)) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

LoopDeletionResult DeleteOldestRecordings(const LoopDeletion& job, uint64_t freeBytes) {
  LoopDeletionResult result;
  result.freeBytes = freeBytes;
  result.reserveMet = freeBytes >= job.reserveBytes;
  if (result.reserveMet) return result;
  const std::string storeRoot = std::string(1, job.letter) + ":\\NexrecFile";
  const auto root = platform::HostPath(storeRoot);
  if (!root) return result;

  // The recordings, oldest first: by day folder, then start time (HHMMSS), then window.
  struct Recording {
    std::string day, file;
    uint64_t blocks = 0;  // what deleting it gives back (only when this is its last name)
  };
  std::vector<Recording> recordings;
  uint64_t deletable = 0;
  std::vector<std::string> days = Names(*root, fs::file_type::directory, common::IsDateFolderName);
  std::sort(days.begin(), days.end());
  for (const std::string& day : days) {
    std::vector<std::string> files =
        Names(*root / day, fs::file_type::regular, common::IsRecordingFileName);
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
      const int byTime = a.compare(2, 6, b, 2, 6);
      return byTime != 0 ? byTime < 0 : a.compare(0, 2, b, 0, 2) < 0;
    });
    for (std::string& file : files) {
      struct stat st {};
      if (::lstat((*root / day / file).c_str(), &st) != 0) continue;
      const uint64_t blocks = st.st_nlink == 1 ? static_cast<uint64_t>(st.st_blocks) * 512 : 0;
      deletable += blocks;
      recordings.push_back({day, std::move(file), blocks});
    }
  }
  if (job.onlyIfEnough && freeBytes + deletable < job.reserveBytes) return result;

  std::string lastDay;
  auto leaveDay = [&] {
    // An emptied day folder of an earlier day goes too (rmdir fails on anything left in it).
    if (!lastDay.empty() && lastDay < job.today) ::rmdir((*root / lastDay).c_str());
  };
  for (const Recording& r : recordings) {
    if (r.day != lastDay) {
      leaveDay();
      lastDay = r.day;
    }
    if (!platform::DeleteIfUnused(*root / r.day / r.file)) continue;  // in use, or gone
    ++result.deletedFiles;
    if (job.deleted) job.deleted(storeRoot + "\\" + r.day + "\\" + r.file);
    const uint64_t estimate = result.freeBytes + r.blocks;
    const std::optional<uint64_t> measured = job.freeNow ? job.freeNow() : std::nullopt;
    result.freeBytes = std::max(estimate, measured.value_or(0));
    if (result.freeBytes >= job.reserveBytes) {
      result.reserveMet = true;
      break;
    }
  }
  leaveDay();
  return result;
}

}  // namespace telvista
