// Indexing a recording without assembling its access units: the scanner walks the 188-byte
// transport packets, reads the PES headers of the video stream (where each unit begins, its
// timestamps) and only the first bytes of each video unit, until its first slice says whether
// it is a key frame. Payloads are never copied. It keeps the demuxer's rules (video found by
// PES stream id, a unit broken by lost packets is not a unit) so that the units it reports are
// the ones TsDemuxer hands to the decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/stream_header.h"
#include "tkl_player/ts_demuxer.h"

namespace tkl {

struct ScannedUnit {
  uint64_t pos = 0;      // file offset of the TS packet where the video PES begins
  int64_t pts = kNoPts;  // 90 kHz as carried (33 bits)
  int64_t dts = kNoPts;
  bool key = false;       // a random-access point: H.264 IDR, H.265 IRAP
  bool reference = true;  // H.264: other pictures may refer to it (nal_ref_idc != 0)
};

class UnitScanner {
 public:
  using Sink = std::function<void(const ScannedUnit& unit)>;

  // `videoPid` -1 learns the video PID from the first video PES, as the demuxer does.
  explicit UnitScanner(common::VideoCodec codec, int videoPid = -1);

  // Scans bytes that begin at file offset `offset`. Returns how many were consumed: whole
  // packets, and bytes skipped while looking for sync; the rest (less than two packets) is
  // wanted again at the front of the next call. `final` says no more bytes follow.
  size_t Scan(const uint8_t* data, size_t size, uint64_t offset, bool final, const Sink& sink);
  // The end of the range: the unit in progress is complete.
  void Finish(const Sink& sink);
  // A jump elsewhere in the file: the unit in progress and the continuity state are dropped.
  void Restart();

  int VideoPid() const { return pid_; }

 private:
  void Packet(const uint8_t* p, uint64_t pos, const Sink& sink);
  void Start(const uint8_t* payload, size_t size, uint64_t pos, const Sink& sink);
  void Look(const uint8_t* data, size_t size);
  void Nal(uint8_t header);
  void Emit(const Sink& sink);

  const common::VideoCodec codec_;
  int pid_;
  bool inSync_ = false;
  int lastCc_ = -1;

  // The unit in progress.
  bool open_ = false;
  ScannedUnit unit_;
  size_t expected_ = 0;  // payload bytes from the PES length, 0 = unbounded
  size_t payload_ = 0;   // payload bytes so far
  bool deciding_ = false;
  bool wantHeader_ = false;
  int zeros_ = 0;
  size_t looked_ = 0;
};

// Reads and checks a PES header at the start of a packet's payload; false when it is not one.
bool ParsePesHeader(const uint8_t* payload, size_t size, int64_t* pts, int64_t* dts,
                    size_t* headerLength, size_t* pesLength);

// Whether other pictures may refer to the picture of an access unit: H.264's nal_ref_idc of its
// first slice. H.265 units always count as referenced (sub-layer non-reference pictures may
// still be referred to by higher sub-layers).
bool IsReferenceUnit(common::VideoCodec codec, const uint8_t* data, size_t size);

}  // namespace tkl
