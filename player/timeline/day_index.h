// The recordings of one day on every searched drive, by channel, with the span each covers
// on the day's clock (milliseconds since 00:00, from the file name's start time and the
// recording's own time stamps). Built in two steps: names, sizes and cached times first (no
// recording is read), then the times of the recordings not cached yet.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "player/library/drive_walk.h"
#include "player/timeline/recording_name.h"
#include "player/timeline/time_probe.h"
#include "player/timeline/times_cache.h"

namespace timeline {

struct Day {
  int year = 0, month = 0, day = 0;
  bool operator==(const Day&) const = default;
};

struct DayFile {
  std::string path;  // Windows path (GBK)
  char drive = 'C';
  int channel = 0;      // 1..16
  int64_t startMs = 0;  // from the name
  FileStamp stamp;
  bool probed = false;    // times known (probed now or from the cache)
  RecordingTimes times;   // valid when probed
  int64_t endMs = 0;      // end of the span: from the times, or estimated
  bool estimated = true;  // endMs is a guess (not probed yet, or no usable time stamps)

  bool Playable() const { return !probed || times.kind != RecordingTimes::Kind::kUnreadable; }
  // Clock time of the first picture the player shows (its first key frame).
  int64_t FirstFrameMs() const { return startMs + (probed ? times.leadMs : 0); }
};

class DayIndex;
DayIndex ListDay(const Day& day, const TimesCache* cache, pelvora::WalkCounters* counters);
size_t ProbeDay(DayIndex& index, TimesCache* cache, const std::atomic<bool>* cancel,
                const std::function<void(size_t done)>& progress);

class DayIndex {
 public:
  DayIndex() = default;
  // An index of given files (sorted and estimated here), for tests and tools.
  DayIndex(const Day& day, std::vector<DayFile> files);

  const Day& day() const { return day_; }
  // Sorted by channel, then start time, then drive order.
  const std::vector<DayFile>& Files() const { return files_; }
  // Indexes into Files() of one channel (1..16), by start time.
  const std::vector<int>& OfChannel(int channel) const;
  // The end of the latest span (at least 24:00), so a recording that runs past midnight can
  // be played to its end.
  int64_t EndMs() const;
  size_t Unprobed() const;

  // Spans of files without usable times: from the bytes-per-millisecond of the day's timed
  // recordings (the channel's own where it has some), never past 60 minutes.
  void Estimate();

 private:
  friend DayIndex ListDay(const Day&, const TimesCache*, pelvora::WalkCounters*);
  friend size_t ProbeDay(DayIndex&, TimesCache*, const std::atomic<bool>*,
                         const std::function<void(size_t)>&);
  void Reindex();

  Day day_;
  std::vector<DayFile> files_;
  std::vector<std::vector<int>> byChannel_ = std::vector<std::vector<int>>(kChannels + 1);
};

// Step one: the recording names of the day on every searched drive (the recording library's
// drive walk), their sizes and modification times, and the times the cache holds for them.
DayIndex ListDay(const Day& day, const TimesCache* cache,
                 pelvora::WalkCounters* counters = nullptr);

// Step two: probes the files without times, in start order of the day, storing each result
// in the cache; `cancel` stops between files; `progress` gets the count done after each file.
// Returns the number probed.
size_t ProbeDay(DayIndex& index, TimesCache* cache, const std::atomic<bool>* cancel = nullptr,
                const std::function<void(size_t done)>& progress = {});

}  // namespace timeline
