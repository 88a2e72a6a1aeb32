/*
 * Turns transport stream bytes, fed in chunks of any size, into whole PES payloads handed to the
 * sink. Process keeps unprocessed bytes in buf_, locks onto the packet grid once a sync byte is
 * confirmed by the next packet's, and passes each aligned packet to Packet. Packet creates a track
 * for the first video and first audio PID, checks transport errors and continuity, and drives
 * StartUnit, Append and Finish, while Drop discards a partial unit. A loss sets the track's lost
 * flag; the next unit carries it as afterLoss, and only a finished non-empty unit clears it.
 */
#include "tkl_player/ts_demuxer.h"

#include <algorithm>

namespace tkl {
namespace {

constexpr uint8_t kSync = 0x47;
// A single unit larger than this is damage, not video: it is dropped to bound memory.
constexpr size_t kMaxUnitSize = 8u << 20;

// Joins the 33-bit timestamp spread over five bytes and skips the marker bits; e.g. bytes 00 00 03
// 00 03 give (0x02 << 14) + (0x03 >> 1) = 32769.
int64_t ReadPts(const uint8_t* p) {
  return (int64_t{p[0] & 0x0e} << 29) | (int64_t{p[1]} << 22) | (int64_t{p[2] & 0xfe} << 14) |
         (int64_t{p[3]} << 7) | (int64_t{p[4]} >> 1);
}

}  // namespace

bool IsH264KeyFrame(const uint8_t* data, size_t size) {
  // The loop needs i + 3 < size so that the NAL header byte after a 00 00 01 start code exists;
  // the first slice decides, and other NAL types before it are passed over.
  for (size_t i = 0; i + 3 < size; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
    const int type = data[i + 3] & 0x1f;
    if (type == 5) return true;
    if (type == 1) return false;
    // With the loop's ++i, the search resumes at the header byte, which cannot begin a start code.
    i += 2;
  }
  return false;
}

bool IsH265KeyFrame(const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 4 < size; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
    // The H.265 NAL type is bits 6..1 of the first header byte; types above 23 are not slices and
    // are passed over.
    const int type = (data[i + 3] >> 1) & 0x3f;
    if (type >= 16 && type <= 23) return true;
    if (type < 16) return false;  // the first slice is not a random-access picture
    i += 2;
  }
  return false;
}

bool IsKeyFrame(common::VideoCodec codec, const uint8_t* data, size_t size) {
  // Any codec other than kH265 is scanned as H.264.
  return codec == common::VideoCodec::kH265 ? IsH265KeyFrame(data, size)
                                            : IsH264KeyFrame(data, size);
}

TsDemuxer::TsDemuxer(Sink sink, uint64_t startOffset, common::VideoCodec codec)
    : sink_(std::move(sink)), offset_(startOffset), codec_(codec) {}

void TsDemuxer::Feed(const uint8_t* data, size_t size) {
  if (size == 0) return;
  // Process(false) leaves a trailing partial packet, or a sync byte not yet confirmed, in buf_ for
  // the next Feed.
  buf_.insert(buf_.end(), data, data + size);
  Process(false);
}

void TsDemuxer::Flush() {
  Process(true);
  // Units without a PES length only end at the next unit start or here; Finish emits nothing for
  // an empty unit.
  for (auto& [pid, t] : tracks_)
    if (t.open) Finish(t);
}

void TsDemuxer::Gap() {
  // The discarded bytes still count in offset_, so positions after the gap stay stream offsets;
  // lastCc = -1 skips the continuity check on the first packet that follows.
  offset_ += buf_.size();
  buf_.clear();
  inSync_ = false;
  for (auto& [pid, t] : tracks_) {
    Drop(t);
    t.lost = true;
    t.lastCc = -1;
  }
}

void TsDemuxer::Restart(uint64_t offset) {
  buf_.clear();
  offset_ = offset;
  inSync_ = false;
  for (auto& [pid, t] : tracks_) {
    Drop(t);
    // A seek is not a loss, so the next unit is not marked afterLoss; the track map and the video
    // and audio PIDs stay.
    t.lost = false;
    t.lastCc = -1;
  }
}

void TsDemuxer::Process(bool final) {
  size_t i = 0;
  while (buf_.size() - i >= kTsPacketSize) {
    const bool syncHere = buf_[i] == kSync;
    if (inSync_ && syncHere) {
      // Packets are processed in place in buf_, with stream position offset_ + i.
      Packet(&buf_[i], offset_ + i);
      i += kTsPacketSize;
      continue;
    }
    // Looking for sync: a sync byte that the next packet confirms (or the end of input).
    if (syncHere) {
      const bool haveNext = buf_.size() - i >= 2 * kTsPacketSize;
      // Without a second packet to confirm the sync byte, a non-final pass waits for more bytes;
      // e.g. 300 bytes from a sync byte need 376.
      if (!haveNext && !final) break;
      if (!haveNext || buf_[i + kTsPacketSize] == kSync) {
        inSync_ = true;
        // i is not advanced: the next pass finds inSync_ and a sync byte and processes the packet.
        continue;
      }
    }
    if (inSync_) {
      // Lost sync inside the stream: whatever is open on every track is damaged.
      inSync_ = false;
      for (auto& [pid, t] : tracks_) {
        Drop(t);
        t.lost = true;
        t.lastCc = -1;
      }
    }
    // Each step of the resync adds one to damaged_; when no further sync byte is found, i reaches
    // buf_.size() and the loop ends.
    ++damaged_;
    const auto next = std::find(buf_.begin() + static_cast<ptrdiff_t>(i) + 1, buf_.end(), kSync);
    i = static_cast<size_t>(next - buf_.begin());
  }
  if (final && i < buf_.size()) {
    ++damaged_;  // a partial packet at the very end
    i = buf_.size();
  }
  // Erasing the consumed prefix and adding it to offset_ keeps buf_[0] at offset_.
  buf_.erase(buf_.begin(), buf_.begin() + static_cast<ptrdiff_t>(i));
  offset_ += i;
}

void TsDemuxer::Packet(const uint8_t* p, uint64_t pos) {
  const bool transportError = (p[1] & 0x80) != 0;
  const bool unitStart = (p[1] & 0x40) != 0;
  const uint16_t pid = static_cast<uint16_t>(((p[1] & 0x1f) << 8) | p[2]);
  const int afc = (p[3] >> 4) & 3;
  const int cc = p[3] & 0x0f;
  // Bit 0 of the adaptation field control means a payload is present.
  if (pid == 0x1fff || (afc & 1) == 0) return;  // null packet or no payload
  size_t start = 4;
  // The adaptation field is its length byte plus that many bytes; a length of 183 leaves an empty
  // payload, more than 183 runs past the packet.
  if (afc & 2) start += 1 + size_t{p[4]};
  if (start > kTsPacketSize) {
    ++damaged_;
    return;
  }
  const uint8_t* payload = p + start;
  const size_t size = kTsPacketSize - start;

  auto it = tracks_.find(pid);
  if (it == tracks_.end()) {
    // A new PID is taken when it starts a PES of the first video or first audio stream.
    if (!unitStart || transportError || size < 4 || payload[0] != 0 || payload[1] != 0 ||
        payload[2] != 1)
      return;
    // Stream ids 0xe0..0xef are video and 0xc0..0xdf audio; once a PID is taken for a kind, PES of
    // that kind on other PIDs are ignored.
    const uint8_t sid = payload[3];
    EsUnit::Kind kind;
    if (sid >= 0xe0 && sid <= 0xef && videoPid_ < 0) {
      kind = EsUnit::Kind::kVideo;
      videoPid_ = pid;
    } else if (sid >= 0xc0 && sid <= 0xdf && audioPid_ < 0) {
      kind = EsUnit::Kind::kAudio;
      audioPid_ = pid;
    } else {
      return;
    }
    Track track;
    track.kind = kind;
    it = tracks_.emplace(pid, std::move(track)).first;
  }
  Track& t = it->second;

  if (transportError) {
    ++damaged_;
    Drop(t);
    t.lost = true;
    t.lastCc = -1;
    return;
  }
  if (t.lastCc >= 0) {
    // A counter equal to the previous one is a repeat and is skipped; after 15 the next expected
    // value is 0.
    if (cc == t.lastCc) return;  // a repeated packet
    if (cc != ((t.lastCc + 1) & 0x0f)) {
      ++damaged_;
      Drop(t);
      t.lost = true;
    }
  }
  t.lastCc = cc;

  // On a discontinuity the unit was dropped, so a non-start packet is ignored until the next unit
  // start, which begins a unit with afterLoss set.
  if (unitStart) {
    if (t.open) Finish(t);
    StartUnit(t, payload, size, pos);
  } else if (t.open) {
    Append(t, payload, size);
  }
}

void TsDemuxer::StartUnit(Track& t, const uint8_t* pl, size_t size, uint64_t pos) {
  // PES header: start code, stream id, length, then the optional header with PTS/DTS.
  if (size < 9 || pl[0] != 0 || pl[1] != 0 || pl[2] != 1) {
    ++damaged_;
    t.lost = true;
    return;
  }
  // The PES length counts the bytes after the 6-byte prefix; 0 means unbounded.
  const size_t pesLength = (size_t{pl[4]} << 8) | pl[5];
  const size_t headerLength = 9 + size_t{pl[8]};
  // The top two bits of the seventh byte must be binary 10.
  if ((pl[6] & 0xc0) != 0x80 || headerLength > size) {
    ++damaged_;
    t.lost = true;
    return;
  }
  EsUnit& u = t.unit;
  u = EsUnit{};
  u.kind = t.kind;
  u.pos = pos;
  u.afterLoss = t.lost;
  // PTS_DTS_flags: 2 is PTS only, 3 is PTS and DTS; DTS defaults to PTS.
  const int ptsDts = pl[7] >> 6;
  if ((ptsDts & 2) && headerLength >= 14) u.pts = ReadPts(pl + 9);
  u.dts = u.pts;
  if (ptsDts == 3 && headerLength >= 19) u.dts = ReadPts(pl + 14);
  t.expected = 0;
  if (pesLength != 0) {
    if (pesLength < headerLength - 6) {
      ++damaged_;
      t.lost = true;
      return;
    }
    // e.g. PES length 1000 with a 14-byte header gives 1000 + 6 - 14 = 992 payload bytes.
    t.expected = pesLength + 6 - headerLength;
  }
  t.open = true;
  Append(t, pl + headerLength, size - headerLength);
}

void TsDemuxer::Append(Track& t, const uint8_t* payload, size_t size) {
  std::vector<uint8_t>& d = t.unit.data;
  // Clamps the last packet to the bytes the PES length still allows.
  if (t.expected != 0) size = std::min(size, t.expected - d.size());
  if (d.size() + size > kMaxUnitSize) {
    ++damaged_;
    Drop(t);
    t.lost = true;
    return;
  }
  d.insert(d.end(), payload, payload + size);
  // A bounded unit is emitted as soon as it is complete, without waiting for the next unit start.
  if (t.expected != 0 && d.size() == t.expected) Finish(t);
}

void TsDemuxer::Finish(Track& t) {
  t.open = false;
  // An empty unit is not emitted and lost stays set, so afterLoss passes to the next unit.
  if (t.unit.data.empty()) return;
  if (t.kind == EsUnit::Kind::kVideo)
    t.unit.key = IsKeyFrame(codec_, t.unit.data.data(), t.unit.data.size());
  t.lost = false;
  // The track gets a fresh unit before the sink runs.
  EsUnit u = std::move(t.unit);
  t.unit = EsUnit{};
  sink_(std::move(u));
}

const EsUnit* TsDemuxer::OpenVideoUnit() const {
  if (videoPid_ < 0) return nullptr;
  const auto it = tracks_.find(static_cast<uint16_t>(videoPid_));
  // The pointer is into the track and stays valid only until the unit is finished, dropped or
  // restarted.
  return it != tracks_.end() && it->second.open ? &it->second.unit : nullptr;
}

void TsDemuxer::Drop(Track& t) {
  t.open = false;
  t.unit = EsUnit{};
}

}  // namespace tkl
