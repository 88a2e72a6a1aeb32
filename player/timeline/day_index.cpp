/*
 * Builds a day's index and keeps it consistent: ListDay walks the searched drives' day folders,
 * keeps files whose names parse and takes their times from the cache, then ProbeDay reads the rest
 * in batches on a few threads and stores them in the cache. Reindex orders files_ and rebuilds
 * byChannel_, whose entries are positions in files_, so any change of order needs it. Estimate
 * recomputes every endMs and must run again after times change, as Reindex and ProbeDay both do.
 */
#include "player/timeline/day_index.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/paths.h"

namespace timeline {

namespace {
constexpr int64_t kMaxEstimateMs = 60 * 60 * 1000;
// 250 bytes per millisecond is 250,000 bytes a second; used when the day has no timed recording
// with a usable size.
constexpr double kDefaultBytesPerMs = 250.0;  // 2 Mbit/s
}  // namespace

DayIndex::DayIndex(const Day& day, std::vector<DayFile> files)
    : day_(day), files_(std::move(files)) {
  Reindex();
}

const std::vector<int>& DayIndex::OfChannel(int channel) const {
  static const std::vector<int> kNone;
  // byChannel_ holds lists 0..16 only; any other channel gets a shared empty list.
  if (channel < 1 || channel > kChannels) return kNone;
  return byChannel_[static_cast<size_t>(channel)];
}

int64_t DayIndex::EndMs() const {
  int64_t end = kDayMs;
  for (const DayFile& f : files_) end = std::max(end, f.endMs);
  return end;
}

size_t DayIndex::Unprobed() const {
  return static_cast<size_t>(
      std::count_if(files_.begin(), files_.end(), [](const DayFile& f) { return !f.probed; }));
}

void DayIndex::Reindex() {
  std::stable_sort(files_.begin(), files_.end(), [](const DayFile& a, const DayFile& b) {
    if (a.channel != b.channel) return a.channel < b.channel;
    return a.startMs < b.startMs;  // stable: drive order among equal starts
  });
  for (auto& v : byChannel_) v.clear();
  // Each file's channel must lie in 0..16 to index byChannel_; ListDay only adds the channels
  // 1..16 that the name parser accepts.
  for (size_t i = 0; i < files_.size(); ++i)
    byChannel_[static_cast<size_t>(files_[i].channel)].push_back(static_cast<int>(i));
  Estimate();
}

void DayIndex::Estimate() {
  // Bytes per millisecond of the timed recordings, per channel and for the whole day.
  std::vector<double> bytes(kChannels + 1, 0), ms(kChannels + 1, 0);
  for (const DayFile& f : files_) {
    if (!f.probed || f.times.kind != RecordingTimes::Kind::kTimed) continue;
    // The first 1024 bytes of a file are left out of its size; a file of 1024 bytes or less adds 0
    // bytes but still adds its duration.
    const double body = f.stamp.size > 1024 ? static_cast<double>(f.stamp.size - 1024) : 0;
    // Slot 0 gathers the whole day, slot channel the file's own channel.
    for (size_t c : {size_t{0}, static_cast<size_t>(f.channel)}) {
      bytes[c] += body;
      ms[c] += static_cast<double>(f.times.DurationMs());
    }
  }
  for (DayFile& f : files_) {
    if (f.probed && f.times.kind == RecordingTimes::Kind::kTimed) {
      f.endMs = f.startMs + f.times.DurationMs();
      f.estimated = false;
      continue;
    }
    const auto c = static_cast<size_t>(f.channel);
    // The rate falls back from the channel to the whole day to the default when either total is
    // zero.
    double rate = kDefaultBytesPerMs;
    if (ms[c] > 0 && bytes[c] > 0)
      rate = bytes[c] / ms[c];
    else if (ms[0] > 0 && bytes[0] > 0)
      rate = bytes[0] / ms[0];
    const double body = f.stamp.size > 1024 ? static_cast<double>(f.stamp.size - 1024) : 0;
    const auto guess = static_cast<int64_t>(body / rate);
    // Example: at 250 bytes/ms a 90,001,024-byte file gives 360,000 ms (6 minutes); an empty file
    // gets the 1-second floor, a very large one the 60-minute cap.
    f.endMs = f.startMs + std::clamp<int64_t>(guess, 1000, kMaxEstimateMs);
    f.estimated = true;
  }
}

DayIndex ListDay(const Day& day, const TimesCache* cache, pelvora::WalkCounters* counters) {
  DayIndex index;
  index.day_ = day;
  for (char drive : pelvora::SearchedDrives("%c:\\NexrecFile\\", counters)) {
    const std::string folder =
        pelvora::Format("%c:\\NexrecFile\\%04d%02d%02d", drive, day.year, day.month, day.day);
    for (const win::FindData& found : pelvora::ListFolder(folder + "\\*.mp4", counters)) {
      // Directories named like recordings are passed over.
      if (found.attributes & win::FILE_ATTRIBUTE_DIRECTORY) continue;
      const std::optional<RecordingName> name = ParseRecordingName(found.name);
      if (!name) continue;
      DayFile f;
      f.path = folder + "\\" + found.name;
      f.drive = drive;
      f.channel = name->channel;
      f.startMs = name->startMs;
      f.stamp = {found.size, found.writeTimeNs};
      if (cache != nullptr) {
        // The lookup is given the file's current size and write time along with its path.
        if (auto times = cache->Find(f.path, f.stamp)) {
          f.probed = true;
          f.times = *times;
        }
      }
      index.files_.push_back(std::move(f));
    }
  }
  index.Reindex();
  return index;
}

size_t ProbeDay(DayIndex& index, TimesCache* cache, const std::atomic<bool>* cancel,
                const std::function<void(size_t)>& progress) {
  // Earliest first over all channels: the morning's bars firm up before the evening's.
  std::vector<size_t> order;
  for (size_t i = 0; i < index.files_.size(); ++i)
    if (!index.files_[i].probed) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return index.files_[a].startMs < index.files_[b].startMs;
  });
  // A few recordings at once: from a disk the probe waits on reads, and the disk serves
  // several at a time. Results are taken in order, a batch at a time.
  constexpr size_t kReaders = 4;
  constexpr size_t kBatch = 32;
  size_t done = 0;
  std::vector<RecordingTimes> times(kBatch);
  for (size_t from = 0; from < order.size(); from += kBatch) {
    // Cancel is checked before each batch of up to 32, so a batch already started is read to its
    // end.
    if (cancel != nullptr && cancel->load()) break;
    const size_t count = std::min(kBatch, order.size() - from);
    std::atomic<size_t> next{0};
    const auto read = [&] {
      // fetch_add hands each slot k to exactly one reader, so times[k] has a single writer.
      for (size_t k; (k = next.fetch_add(1)) < count;) {
        const auto host = platform::HostPath(index.files_[order[from + k]].path);
        times[k] = host ? ProbeRecordingTimes(*host)
                        : RecordingTimes{RecordingTimes::Kind::kUnreadable};
      }
    };
    std::vector<std::thread> readers;
    // Up to three extra threads; the calling thread is the last reader, and a batch of one file
    // starts none.
    for (size_t r = 1; r < std::min(kReaders, count); ++r) readers.emplace_back(read);
    read();
    // All readers are joined before times is read, and before the next batch reuses it.
    for (std::thread& t : readers) t.join();
    for (size_t k = 0; k < count; ++k) {
      DayFile& f = index.files_[order[from + k]];
      f.times = times[k];
      f.probed = true;
      if (cache != nullptr) cache->Put(f.path, f.stamp, f.times);
      ++done;
      if (progress) progress(done);
    }
  }
  index.Estimate();
  return done;
}

}  // namespace timeline
