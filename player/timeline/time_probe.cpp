#include "player/timeline/time_probe.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <vector>

#include "common/stream_header.h"

namespace timeline {
namespace {

constexpr size_t kPacket = 188;
constexpr int64_t kWrap = int64_t{1} << 33;
// Reads grow only when the first ones do not hold what is needed: a day of many recordings is
// probed from the disk, where every byte read costs.
constexpr size_t kHeadFirstRead = 16 * 1024;
constexpr size_t kHeadMaxRead = 1024 * 1024;
constexpr size_t kTailReads[] = {32 * 1024, 256 * 1024, 2 * 1024 * 1024};
// The latest picture is among the last units as many as the stream reorders (B-frames, a
// few): a tail read is enough once it holds this many.
constexpr size_t kTailUnits = 6;
constexpr size_t kKeyBytes = 8 * 1024;  // enough of a picture to reach its first slice

// `pts` minus `ref` on the 33-bit time stamp circle: a wrap between them is no jump.
int64_t Delta90k(int64_t pts, int64_t ref) {
  int64_t d = (pts - ref) % kWrap;
  if (d < 0) d += kWrap;
  if (d >= kWrap / 2) d -= kWrap;
  return d;
}

// True when the first picture slice of an Annex B access unit is a key picture: an H.264 IDR
// slice, an H.265 random access picture.
bool StartsWithKeySlice(const std::vector<uint8_t>& es, bool h265) {
  for (size_t i = 0; i + 3 < es.size(); ++i) {
    if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1) continue;
    const uint8_t b = es[i + 3];
    if (h265) {
      const int type = (b >> 1) & 0x3f;
      if (type < 32) return type >= 16 && type <= 23;
    } else {
      const int type = b & 0x1f;
      if (type == 1 || type == 5) return type == 5;
    }
    i += 2;
  }
  return false;
}

// One video PES packet seen in a stretch of the transport stream.
struct VideoUnit {
  int64_t pts;  // 33-bit, as carried
  bool key;
};

// The video PES packets (with a PTS) that begin in `data`, in file order. The packets of the
// stream start at `firstPacket` inside `data`; damaged stretches are resynchronised.
std::vector<VideoUnit> ScanVideo(const std::vector<uint8_t>& data, size_t firstPacket, bool h265) {
  std::vector<VideoUnit> units;
  int videoPid = -1;
  std::vector<uint8_t> es;
  bool open = false;
  int64_t openPts = -1;
  const auto finish = [&] {
    if (open && openPts >= 0) units.push_back({openPts, StartsWithKeySlice(es, h265)});
    open = false;
    es.clear();
  };
  size_t i = firstPacket;
  while (i + kPacket <= data.size()) {
    const uint8_t* p = &data[i];
    if (p[0] != 0x47) {
      // Lost sync: the next byte that starts two packets in a row.
      size_t j = i + 1;
      while (j + kPacket < data.size() && !(data[j] == 0x47 && data[j + kPacket] == 0x47)) ++j;
      i = j;
      if (j + kPacket >= data.size()) break;
      continue;
    }
    i += kPacket;
    const bool pusi = (p[1] & 0x40) != 0;
    const int pid = ((p[1] & 0x1f) << 8) | p[2];
    const int afc = (p[3] >> 4) & 3;
    if (!(afc & 1)) continue;  // no payload
    size_t off = 4;
    if (afc & 2) off += 1 + p[4];
    if (off >= kPacket) continue;
    const uint8_t* pl = p + off;
    const size_t plen = kPacket - off;
    if (pusi && plen >= 9 && pl[0] == 0 && pl[1] == 0 && pl[2] == 1) {
      const int sid = pl[3];
      const bool video = sid >= 0xE0 && sid <= 0xEF;
      if (video && videoPid < 0) videoPid = pid;
      if (pid != videoPid) continue;
      finish();
      open = true;
      openPts = -1;
      const size_t hdr = 9 + static_cast<size_t>(pl[8]);
      if ((pl[7] & 0x80) && plen >= 14) {
        const uint8_t* t = pl + 9;
        openPts = (int64_t{t[0] & 0x0e} << 29) | (int64_t{t[1]} << 22) |
                  (int64_t{t[2] & 0xfe} << 14) | (int64_t{t[3]} << 7) | (t[4] >> 1);
      }
      if (hdr < plen) es.insert(es.end(), pl + hdr, pl + plen);
    } else if (pid == videoPid && open && es.size() < kKeyBytes) {
      es.insert(es.end(), pl, pl + plen);
    }
  }
  // The last unit may run past the stretch (or be cut by a crash): it still counts.
  finish();
  return units;
}

bool ReadAt(std::FILE* f, uint64_t offset, size_t size, std::vector<uint8_t>& out) {
  out.resize(size);
  if (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0) return false;
  out.resize(std::fread(out.data(), 1, size, f));
  return true;
}

}  // namespace

RecordingTimes ProbeRecordingTimes(const std::filesystem::path& hostPath) {
  RecordingTimes t;
  std::FILE* f = std::fopen(hostPath.c_str(), "rb");
  if (f == nullptr) {
    t.kind = RecordingTimes::Kind::kUnreadable;
    return t;
  }
  // A few reads at each end: the kernel's read-ahead would read far more than asked.
  posix_fadvise(fileno(f), 0, 0, POSIX_FADV_RANDOM);
  std::setvbuf(f, nullptr, _IONBF, 0);
  std::fseek(f, 0, SEEK_END);
  const auto size = static_cast<uint64_t>(std::max(0L, std::ftell(f)));
  std::vector<uint8_t> head;
  ReadAt(f, 0, static_cast<size_t>(std::min<uint64_t>(size, kHeadFirstRead)), head);
  t.bytesRead = static_cast<uint32_t>(head.size());
  const std::optional<common::StreamInfo> info =
      common::ParseStreamHeader(head.data(), head.size());
  if (!info) {
    std::fclose(f);
    t.kind = RecordingTimes::Kind::kUnreadable;
    return t;
  }
  t.frameMs = std::max<int64_t>(
      1, 1000 * int64_t{info->frameRateDen} / std::max<uint32_t>(1, info->frameRateNum));
  // The codec field read as stored, so that later codecs are told apart here too.
  const bool h265 = head[8] == 2;

  // Head: the first picture's time and the first key frame's, reading more when the first
  // group of pictures is longer than the first read.
  std::vector<VideoUnit> first = ScanVideo(head, common::kStreamHeaderSize, h265);
  auto key = std::find_if(first.begin(), first.end(), [](const VideoUnit& u) { return u.key; });
  if (key == first.end() && size > head.size()) {
    ReadAt(f, 0, static_cast<size_t>(std::min<uint64_t>(size, kHeadMaxRead)), head);
    t.bytesRead = static_cast<uint32_t>(head.size());
    first = ScanVideo(head, common::kStreamHeaderSize, h265);
    key = std::find_if(first.begin(), first.end(), [](const VideoUnit& u) { return u.key; });
  }
  if (first.empty()) {
    std::fclose(f);
    return t;  // no time stamps: untimed
  }
  const int64_t firstPts = first.front().pts;
  const int64_t keyPts = key != first.end() ? key->pts : firstPts;

  // Tail: the latest picture time among the last packets, aligned to the packet grid.
  int64_t last = 0;
  bool haveLast = false;
  const uint64_t body = size > common::kStreamHeaderSize ? size - common::kStreamHeaderSize : 0;
  for (const size_t want : kTailReads) {
    const uint64_t span = std::min<uint64_t>(body, want);
    const uint64_t start =
        common::kStreamHeaderSize + (body - span + kPacket - 1) / kPacket * kPacket;
    std::vector<uint8_t> tail;
    if (start < size) ReadAt(f, start, static_cast<size_t>(size - start), tail);
    t.bytesRead += static_cast<uint32_t>(tail.size());
    const std::vector<VideoUnit> units = ScanVideo(tail, 0, h265);
    last = 0;
    haveLast = false;
    for (const VideoUnit& u : units) {
      const int64_t d = Delta90k(u.pts, keyPts);
      if (!haveLast || d > last) last = d;
      haveLast = true;
    }
    if (units.size() >= kTailUnits || span == body) break;
  }
  std::fclose(f);
  const int64_t lead = Delta90k(keyPts, firstPts);
  if (!haveLast || last < 0 || lead < 0 || last / 90 > kMaxRecordingMs || lead / 90 > 60000)
    return t;  // time stamps that jump back or far ahead: untimed
  t.kind = RecordingTimes::Kind::kTimed;
  t.leadMs = lead / 90;
  t.lastFrameMs = last / 90;
  return t;
}

}  // namespace timeline
