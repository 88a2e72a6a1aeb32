/*
 * Indexes a video stream without copying it: Scan walks the caller's buffer on the packet grid,
 * Packet follows one video PID and its continuity, Start reads the PES header of each unit, and
 * Look with Nal reads start codes byte by byte, across packet boundaries, until the first slice
 * gives key and reference. Emit reports position, timestamps and flags. Sync, continuity and the
 * unit in progress persist between Scan calls, so the bytes Scan does not consume must be passed
 * again at the front of the next call with the matching offset.
 */
#include "tkl_player/ts_scan.h"

namespace tkl {
namespace {

constexpr uint8_t kSync = 0x47;
// The demuxer drops a unit larger than this as damage; the scanner does the same.
constexpr size_t kMaxUnitSize = 8u << 20;

int64_t ReadPts(const uint8_t* p) {
  return (int64_t{p[0] & 0x0e} << 29) | (int64_t{p[1]} << 22) | (int64_t{p[2] & 0xfe} << 14) |
         (int64_t{p[3]} << 7) | (int64_t{p[4]} >> 1);
}

}  // namespace

// headerLength and pesLength may already be written when false is returned; pts and dts are set
// only on success.
bool ParsePesHeader(const uint8_t* pl, size_t size, int64_t* pts, int64_t* dts,
                    size_t* headerLength, size_t* pesLength) {
  if (size < 9 || pl[0] != 0 || pl[1] != 0 || pl[2] != 1) return false;
  *pesLength = (size_t{pl[4]} << 8) | pl[5];
  *headerLength = 9 + size_t{pl[8]};
  if ((pl[6] & 0xc0) != 0x80 || *headerLength > size) return false;
  // e.g. a 14-byte header needs a PES length of at least 8, the bytes after the length field that
  // the header itself takes.
  if (*pesLength != 0 && *pesLength < *headerLength - 6) return false;
  const int ptsDts = pl[7] >> 6;
  *pts = kNoPts;
  if ((ptsDts & 2) && *headerLength >= 14) *pts = ReadPts(pl + 9);
  *dts = *pts;
  if (ptsDts == 3 && *headerLength >= 19) *dts = ReadPts(pl + 14);
  return true;
}

bool IsReferenceUnit(common::VideoCodec codec, const uint8_t* data, size_t size) {
  if (codec != common::VideoCodec::kH264) return true;
  for (size_t i = 0; i + 3 < size; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
    const uint8_t header = data[i + 3];
    const int type = header & 0x1f;
    // nal_ref_idc is bits 6..5 of the header of the first slice (types 1..5); without a slice the
    // unit counts as referenced.
    if (type >= 1 && type <= 5) return ((header >> 5) & 3) != 0;
    i += 2;
  }
  return true;
}

UnitScanner::UnitScanner(common::VideoCodec codec, int videoPid) : codec_(codec), pid_(videoPid) {}

size_t UnitScanner::Scan(const uint8_t* data, size_t size, uint64_t offset, bool final,
                         const Sink& sink) {
  size_t i = 0;
  while (size - i >= kTsPacketSize) {
    const bool syncHere = data[i] == kSync;
    if (inSync_ && syncHere) {
      // offset + i gives each packet's file offset, which becomes a unit's pos.
      Packet(data + i, offset + i, sink);
      i += kTsPacketSize;
      continue;
    }
    // Looking for sync: a sync byte that the next packet confirms (or the end of input).
    if (syncHere) {
      const bool haveNext = size - i >= 2 * kTsPacketSize;
      if (!haveNext && !final) break;
      if (!haveNext || data[i + kTsPacketSize] == kSync) {
        inSync_ = true;
        continue;
      }
    }
    if (inSync_) {
      // Losing sync closes the unit without reporting it.
      inSync_ = false;
      open_ = false;
      lastCc_ = -1;
    }
    // Resync moves byte by byte to the next sync byte and counts no damage.
    ++i;
    while (i < size && data[i] != kSync) ++i;
  }
  // The final call takes everything, a partial tail included.
  if (final) return size;
  // e.g. 500 bytes in sync from 0 give packets at 0 and 188; 376 is returned and 124 bytes are
  // wanted again.
  return i;
}

void UnitScanner::Finish(const Sink& sink) {
  if (open_) Emit(sink);
}

void UnitScanner::Restart() {
  inSync_ = false;
  open_ = false;
  lastCc_ = -1;
}

void UnitScanner::Packet(const uint8_t* p, uint64_t pos, const Sink& sink) {
  const bool transportError = (p[1] & 0x80) != 0;
  const bool unitStart = (p[1] & 0x40) != 0;
  const int pid = ((p[1] & 0x1f) << 8) | p[2];
  const int afc = (p[3] >> 4) & 3;
  if (pid == 0x1fff || (afc & 1) == 0) return;
  // Once the PID is known, other PIDs are skipped before their payload is looked at.
  if (pid_ >= 0 && pid != pid_) return;
  size_t start = 4;
  if (afc & 2) start += 1 + size_t{p[4]};
  if (start > kTsPacketSize) return;
  const uint8_t* payload = p + start;
  const size_t size = kTsPacketSize - start;

  if (pid_ < 0) {
    // Only a unit start with a video stream id (0xe0..0xef) teaches the PID.
    if (!unitStart || transportError || size < 4 || payload[0] != 0 || payload[1] != 0 ||
        payload[2] != 1 || payload[3] < 0xe0 || payload[3] > 0xef)
      return;
    pid_ = pid;
  }
  if (transportError) {
    open_ = false;
    lastCc_ = -1;
    return;
  }
  const int cc = p[3] & 0x0f;
  if (lastCc_ >= 0) {
    if (cc == lastCc_) return;  // a repeated packet
    // A gap in the counter ends the unit without reporting it; a following unit start begins a new
    // one.
    if (cc != ((lastCc_ + 1) & 0x0f)) open_ = false;
  }
  lastCc_ = cc;

  if (unitStart) {
    if (open_) Emit(sink);
    Start(payload, size, pos, sink);
    return;
  }
  if (!open_) return;
  size_t n = size;
  if (expected_ != 0) n = std::min(n, expected_ - payload_);
  // Past 8 MiB the unit is abandoned, as the demuxer drops it.
  if (payload_ + n > kMaxUnitSize) {
    open_ = false;
    return;
  }
  // Start codes are followed only until the first slice decides.
  if (deciding_) Look(payload, n);
  payload_ += n;
  if (expected_ != 0 && payload_ == expected_) Emit(sink);
}

void UnitScanner::Start(const uint8_t* pl, size_t size, uint64_t pos, const Sink& sink) {
  size_t headerLength = 0, pesLength = 0;
  int64_t pts = kNoPts, dts = kNoPts;
  // On a bad header no unit is open, so the PES is not reported.
  if (!ParsePesHeader(pl, size, &pts, &dts, &headerLength, &pesLength)) return;
  unit_ = ScannedUnit{};
  unit_.pos = pos;
  unit_.pts = pts;
  unit_.dts = dts;
  // The same payload length as the demuxer's, e.g. 1000 + 6 - 14 = 992.
  expected_ = pesLength != 0 ? pesLength + 6 - headerLength : 0;
  payload_ = 0;
  deciding_ = true;
  wantHeader_ = false;
  zeros_ = 0;
  looked_ = 0;
  open_ = true;
  size_t n = size - headerLength;
  if (expected_ != 0) n = std::min(n, expected_);
  Look(pl + headerLength, n);
  payload_ = n;
  if (expected_ != 0 && payload_ == expected_) Emit(sink);
}

// Follows the Annex B start codes of the unit's first bytes until the first slice, across
// packet boundaries; the same decision as IsKeyFrame on the whole unit.
void UnitScanner::Look(const uint8_t* data, size_t size) {
  // zeros_ and wantHeader_ carry over between calls, so a start code split across packets is still
  // found; two or more zeros then 01 also match a four-byte start code.
  for (size_t i = 0; i < size && deciding_; ++i) {
    const uint8_t b = data[i];
    if (wantHeader_) {
      wantHeader_ = false;
      // The header byte then falls through to the zero count below.
      Nal(b);
    } else if (b == 1 && zeros_ >= 2) {
      wantHeader_ = true;
      zeros_ = 0;
      continue;
    }
    zeros_ = b == 0 ? zeros_ + 1 : 0;
  }
  // looked_ counts every byte passed in, including those after the decision.
  looked_ += size;
}

void UnitScanner::Nal(uint8_t header) {
  if (codec_ == common::VideoCodec::kH265) {
    const int type = (header >> 1) & 0x3f;
    if (type >= 16 && type <= 23) {
      unit_.key = true;
      deciding_ = false;
    } else if (type < 16) {
      // Even types 0..14 are sub-layer non-reference pictures; types above 23 leave the decision
      // open.
      unit_.reference = !(type <= 14 && type % 2 == 0);
      deciding_ = false;
    }
    return;
  }
  const int type = header & 0x1f;
  if (type == 5) {
    unit_.key = true;
    deciding_ = false;
  } else if (type == 1) {
    // Other H.264 types, parameter sets and SEI among them, leave the decision open.
    unit_.reference = ((header >> 5) & 3) != 0;
    deciding_ = false;
  }
}

void UnitScanner::Emit(const Sink& sink) {
  open_ = false;
  if (payload_ == 0) return;  // the demuxer hands out no empty unit
  // The sink gets a reference to unit_, which the next Start overwrites.
  sink(unit_);
}

}  // namespace tkl
