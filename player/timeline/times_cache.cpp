/*
 * Keeps the probed times of recordings, keyed by path, in one text file per day. Load reads a
 * format line and then one entry per line; Find hands back times only while the file's size and
 * modification time still match; Put marks the cache changed only when something differs; Save
 * writes everything to a temporary file and renames it over the old one. CacheFileOfDay makes the
 * folders and names the file.
 */
#include "player/timeline/times_cache.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "platform/paths.h"

namespace timeline {

namespace {
// The first line of the file must equal this exactly; any other first line leaves the cache empty,
// so changing this text discards every existing file.
constexpr const char* kMagic = "timeline-times 1";

char KindLetter(RecordingTimes::Kind k) {
  switch (k) {
    case RecordingTimes::Kind::kTimed:
      return 'T';
    case RecordingTimes::Kind::kUntimed:
      return 'U';
    case RecordingTimes::Kind::kUnreadable:
      return 'X';
  }
  // Reached only by a value outside the enum; it is written as unreadable.
  return 'X';
}
}  // namespace

void TimesCache::Load() {
  entries_.clear();
  changed_ = false;
  std::ifstream in(file_, std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || line != kMagic) return;
  while (std::getline(in, line)) {
    // kind lead last frame size mtime path (the path is the rest of the line)
    char kind = 0;
    long long lead = 0, last = 0, frame = 0, mtime = 0;
    unsigned long long size = 0;
    int used = 0;
    // %n stores the offset just past the space after the sixth field, and the path is everything
    // from there, so paths may hold spaces. Example: "T 120 59880 40 1048576 123456789 /rec/a
    // b.ts" gives used pointing at "/rec/a b.ts". Lines with fewer fields or no path are skipped.
    if (std::sscanf(line.c_str(), "%c %lld %lld %lld %llu %lld %n", &kind, &lead, &last, &frame,
                    &size, &mtime, &used) < 6 ||
        used <= 0 || static_cast<size_t>(used) >= line.size())
      continue;
    Entry e;
    e.stamp = {size, mtime};
    if (kind == 'T')
      e.times.kind = RecordingTimes::Kind::kTimed;
    else if (kind == 'U')
      e.times.kind = RecordingTimes::Kind::kUntimed;
    else if (kind == 'X')
      e.times.kind = RecordingTimes::Kind::kUnreadable;
    else
      continue;
    // The same ranges the probe accepts; a line outside them is dropped.
    if (lead < 0 || last < 0 || frame <= 0 || last > kMaxRecordingMs) continue;
    e.times.leadMs = lead;
    e.times.lastFrameMs = last;
    e.times.frameMs = frame;
    // When a path appears twice, the later line wins.
    entries_[line.substr(static_cast<size_t>(used))] = e;
  }
}

bool TimesCache::Save() const {
  std::ostringstream out;
  out << kMagic << '\n';
  for (const auto& [path, e] : entries_) {
    char buf[128];
    // 128 bytes hold the letter and five 64-bit numbers with their spaces; the path is streamed
    // after, so its length is not limited.
    std::snprintf(buf, sizeof buf,
                  "%c %" PRId64 " %" PRId64 " %" PRId64 " %" PRIu64 " %" PRId64 " ",
                  KindLetter(e.times.kind), e.times.leadMs, e.times.lastFrameMs, e.times.frameMs,
                  e.stamp.size, e.stamp.mtimeNs);
    out << buf << path << '\n';
  }
  std::filesystem::path tmp = file_;
  tmp += ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    const std::string s = out.str();
    f.write(s.data(), static_cast<std::streamsize>(s.size()));
    if (!f) return false;
  }
  std::error_code ec;
  // On failure false is returned and the old file stays as it was.
  std::filesystem::rename(tmp, file_, ec);
  return !ec;
}

std::optional<RecordingTimes> TimesCache::Find(const std::string& path,
                                               const FileStamp& stamp) const {
  const auto it = entries_.find(path);
  // A stamp that differs means the file grew or was replaced: nullopt, so the caller probes it
  // again.
  if (it == entries_.end() || !(it->second.stamp == stamp)) return std::nullopt;
  return it->second.times;
}

void TimesCache::Put(const std::string& path, const FileStamp& stamp, const RecordingTimes& times) {
  Entry& e = entries_[path];
  // An unchanged entry leaves changed_ as it was, so a caller can skip Save when nothing new was
  // probed.
  if (e.stamp == stamp && e.times == times) return;
  e = {stamp, times};
  changed_ = true;
}

std::optional<std::filesystem::path> CacheFileOfDay(int year, int month, int day) {
  char system[win::MAX_PATH] = {};
  // The call returns the size it needs when the buffer is too small, so a result this large means
  // the path was cut short.
  if (win::GetSystemDirectoryA(system, sizeof system) >= sizeof system) return std::nullopt;
  // DataFolder is the system directory + "\Brennix\Telvista"; its parents may be missing in
  // a bare prefix, so each level is made.
  std::string folder = system;
  for (const char* part : {"\\Brennix", "\\Telvista", "\\TimelineCache"}) {
    folder += part;
    if (win::GetFileAttributesA(folder) != win::FILE_ATTRIBUTE_DIRECTORY)
      win::CreateDirectoryA(folder);
  }
  const auto host = platform::HostPath(folder);
  if (!host) return std::nullopt;
  char name[32];
  // Example: year 1, month 2, day 3 gives "00010203.txt".
  std::snprintf(name, sizeof name, "%04d%02d%02d.txt", year, month, day);
  return *host / name;
}

}  // namespace timeline
