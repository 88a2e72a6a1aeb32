// Export of the marked span of the ticked channels: one MP4 (with its evidence record) per
// channel, made from the channel's recordings that cover the span, on a worker thread with
// progress and cancel. The span is on the day's clock; the export places recordings on the
// wall clock the same way (the local time of the names).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/timeline/day_index.h"

namespace timeline {

struct ChannelExport {
  int channel = 0;
  std::filesystem::path target;  // host path of the MP4
  bool ok = false;
  std::string message;  // GBK: why it failed
};

// Milliseconds since the epoch of a time of the day's clock (local time, as the names).
int64_t EpochMsOf(const Day& day, int64_t clockMs);

// "<stem>_CH03.mp4" beside `chosen` for each channel.
std::filesystem::path ChannelTarget(const std::filesystem::path& chosen, int channel);

class SpanExport {
 public:
  // Starts at once; `channels` in the order they are exported.
  SpanExport(const DayIndex& index, const std::vector<int>& channels, int64_t fromMs, int64_t toMs,
             const std::filesystem::path& chosen);
  // Cancels and waits; partial files are removed by the export itself.
  ~SpanExport();
  SpanExport(const SpanExport&) = delete;
  SpanExport& operator=(const SpanExport&) = delete;

  void Cancel() { cancel_.store(true); }
  bool Done() const { return done_.load(); }
  // 0..100 over all channels.
  int Percent() const { return percent_.load(); }
  std::vector<ChannelExport> Results() const;

 private:
  void Run(DayIndex index, int64_t fromMs, int64_t toMs);

  mutable std::mutex mu_;
  std::vector<ChannelExport> results_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> done_{false};
  std::atomic<int> percent_{0};
  std::thread thread_;
};

}  // namespace timeline
