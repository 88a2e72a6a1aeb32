// Loads a day's index on a worker thread so that the view never waits: first the names,
// sizes and cached times (the bars appear at once), then the times of the recordings not
// cached yet, published as they come; the cache is written at the end. Refresh lists the
// day again (a recording still being written grows) and probes only what changed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "player/timeline/day_index.h"

namespace timeline {

class DayLoader {
 public:
  DayLoader();
  // Cancels the work in progress and waits for the worker.
  ~DayLoader();
  DayLoader(const DayLoader&) = delete;
  DayLoader& operator=(const DayLoader&) = delete;

  // Starts on a day; what was being done for another day is given up.
  void Load(const Day& day);
  void Refresh();

  // The newest index published since `*seen` (which is updated), or nullopt.
  std::optional<DayIndex> Take(uint64_t* seen) const;
  // Recordings of the requested day whose times are still being read.
  size_t Pending() const;

  // A published index counts up; tests wait on it.
  uint64_t Published() const { return published_.load(); }

 private:
  void Run();
  void Publish(const DayIndex& index);

  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  uint64_t request_ = 0;  // counts Load and Refresh calls
  Day day_;
  bool haveDay_ = false;
  std::optional<DayIndex> latest_;
  std::atomic<uint64_t> published_{0};
  std::atomic<bool> cancel_{false};
  std::thread thread_;
};

}  // namespace timeline
