/*
 * Exports a clock span of a day for several channels, one file per channel, on a worker thread the
 * constructor starts; results_ is shared with the caller under mu_, while percent_, done_ and
 * cancel_ are atomics. The worker goes through the channels in order, gathers the playable files
 * that overlap the span and hands them with wall-clock bounds to the exporter; the destructor sets
 * cancel_ and joins.
 */
#include "player/timeline/span_export.h"

#include <ctime>

#include "platform/gbk.h"
#include "platform/paths.h"
#include "player/export/exporter.h"

namespace timeline {

int64_t EpochMsOf(const Day& day, int64_t clockMs) {
  std::tm tm{};
  tm.tm_year = day.year - 1900;
  tm.tm_mon = day.month - 1;
  tm.tm_mday = day.day;
  tm.tm_hour = static_cast<int>(clockMs / 3'600'000);  // past 24 runs into the next day
  tm.tm_min = static_cast<int>(clockMs / 60'000 % 60);
  tm.tm_sec = static_cast<int>(clockMs / 1000 % 60);
  // Lets mktime decide whether daylight saving applies; mktime also carries hours past 23 into the
  // next day.
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm)) * 1000 + clockMs % 1000;
}

std::filesystem::path ChannelTarget(const std::filesystem::path& chosen, int channel) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "_CH%02d.mp4", channel);
  // Example: out/clip.mp4 for channel 5 becomes out/clip_CH05.mp4.
  return chosen.parent_path() / (chosen.stem().string() + suffix);
}

SpanExport::SpanExport(const DayIndex& index, const std::vector<int>& channels, int64_t fromMs,
                       int64_t toMs, const std::filesystem::path& chosen) {
  for (int c : channels) results_.push_back({c, ChannelTarget(chosen, c), false, {}});
  // The index is captured by value, so the worker keeps its own copy.
  thread_ = std::thread([this, index, fromMs, toMs] { Run(index, fromMs, toMs); });
}

SpanExport::~SpanExport() {
  cancel_.store(true);
  thread_.join();
}

std::vector<ChannelExport> SpanExport::Results() const {
  std::lock_guard lock(mu_);
  return results_;
}

void SpanExport::Run(DayIndex index, int64_t fromMs, int64_t toMs) {
  const int64_t from = EpochMsOf(index.day(), fromMs), to = EpochMsOf(index.day(), toMs);
  size_t count;
  {
    std::lock_guard lock(mu_);
    count = results_.size();
  }
  for (size_t k = 0; k < count && !cancel_.load(); ++k) {
    int channel;
    std::filesystem::path target;
    {
      std::lock_guard lock(mu_);
      channel = results_[k].channel;
      target = results_[k].target;
    }
    std::vector<tkl_export::RecordingPart> parts;
    for (int i : index.OfChannel(channel)) {
      const DayFile& f = index.Files()[static_cast<size_t>(i)];
      // Keeps the files that overlap [fromMs, toMs); their ends may be estimates.
      if (!f.Playable() || f.endMs <= fromMs || f.startMs >= toMs) continue;
      const auto host = platform::HostPath(f.path);
      if (!host) continue;
      tkl_export::RecordingPart part;
      part.path = *host;
      part.displayName = platform::GbkToUtf8(f.path);
      parts.push_back(std::move(part));
    }
    tkl_export::ExportRequest base;
    base.target = target;
    base.labels.channel = channel;
    base.cancel = &cancel_;
    base.progress = [&](int p) {
      // Example: 4 channels, k 1 and p 50 give (100+50)/4 = 37 percent.
      percent_.store(static_cast<int>((k * 100 + static_cast<size_t>(p)) / count));
    };
    tkl_export::ExportError error;
    const bool ok =
        !parts.empty() && tkl_export::ExportWallSpan(parts, from, to, base, &error).has_value();
    // A channel with no usable file fails with a range error.
    if (parts.empty()) error = {tkl_export::ExportErrorKind::kBadRange, "no recording"};
    std::lock_guard lock(mu_);
    results_[k].ok = ok;
    if (!ok) results_[k].message = tkl_export::DescribeForDialog(error);
  }
  // Also reached after a cancel, so done_ is set either way.
  percent_.store(100);
  done_.store(true);
}

}  // namespace timeline
