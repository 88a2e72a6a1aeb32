// The probed times of recordings, kept between runs in the data folder so that the second
// look at a day reads no recording at all. One file per day; an entry holds while the
// recording's size and modification time are those it was probed at (a recording still
// being written, or replaced, is probed again).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "player/timeline/time_probe.h"

namespace timeline {

// What identifies a state of a recording file.
struct FileStamp {
  uint64_t size = 0;
  int64_t mtimeNs = 0;
  bool operator==(const FileStamp&) const = default;
};

class TimesCache {
 public:
  // The cache file of one day (host path); nothing is read yet.
  explicit TimesCache(std::filesystem::path file) : file_(std::move(file)) {}

  // Reads the file; a missing or damaged file gives an empty cache (damaged lines are dropped).
  void Load();
  // Writes the entries (to a temporary file renamed over the old one); false on failure.
  bool Save() const;

  std::optional<RecordingTimes> Find(const std::string& path, const FileStamp& stamp) const;
  void Put(const std::string& path, const FileStamp& stamp, const RecordingTimes& times);
  // Keeps only the entries of these paths (recordings deleted since are forgotten).
  template <typename Pred>
  void KeepIf(Pred keep) {
    std::erase_if(entries_, [&](const auto& e) { return !keep(e.first); });
  }
  bool Changed() const { return changed_; }
  size_t Size() const { return entries_.size(); }

 private:
  struct Entry {
    FileStamp stamp;
    RecordingTimes times;
  };
  std::filesystem::path file_;
  std::map<std::string, Entry> entries_;
  bool changed_ = false;
};

// Host path of the cache file of day YYYYMMDD in DataFolder\TimelineCache (created when
// missing); nullopt when the data folder's drive is not mapped.
std::optional<std::filesystem::path> CacheFileOfDay(int year, int month, int day);

}  // namespace timeline
