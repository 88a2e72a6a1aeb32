// A small MPEG transport stream demuxer for the DVR stream body. It takes bytes in any split,
// finds the 188-byte packets (resyncing after damage), and hands out whole PES payloads: one
// video access unit (H.264 or H.265) per video unit, one or more audio frames per audio unit. Streams are
// recognised by their PES stream id (the first video and the first audio stream seen), not by
// the program tables, so a cut that starts at a key frame, without tables, still plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "common/stream_header.h"

namespace tkl {

constexpr int64_t kNoPts = INT64_MIN;
constexpr size_t kTsPacketSize = 188;

struct EsUnit {
  enum class Kind { kVideo, kAudio };
  Kind kind = Kind::kVideo;
  std::vector<uint8_t> data;
  int64_t pts = kNoPts;  // 90 kHz, as carried (33 bits, not unwrapped)
  int64_t dts = kNoPts;
  uint64_t pos = 0;        // stream offset of the TS packet where this PES begins
  bool key = false;        // video: the access unit is a random-access point (IsKeyFrame)
  bool afterLoss = false;  // first unit of its stream after lost or damaged bytes
};

class TsDemuxer {
 public:
  using Sink = std::function<void(EsUnit&& unit)>;

  // `startOffset` is the stream offset of the first byte fed (1024 for a file body).
  // `codec` says how key frames are recognised.
  explicit TsDemuxer(Sink sink, uint64_t startOffset = 0,
                     common::VideoCodec codec = common::VideoCodec::kH264);

  // Takes the next bytes of the stream; complete units go to the sink before it returns.
  void Feed(const uint8_t* data, size_t size);
  // End of input: units still open are complete now.
  void Flush();
  // Bytes were lost before the next Feed: partial units are dropped and the streams are
  // marked so that their next unit has afterLoss set.
  void Gap();
  // Starts again at `offset` (a seek): drops every partial unit and the continuity state,
  // keeps which PIDs carry video and audio.
  void Restart(uint64_t offset);

  // Stream offset just past the last byte fed.
  uint64_t Position() const { return offset_ + buf_.size(); }
  // Packets skipped or discarded for bad sync, continuity or framing.
  uint64_t DamagedPackets() const { return damaged_; }
  // The video unit being assembled, with its bytes so far; null when none is open. A live
  // decoder looks at what kind of picture is arriving before all of it has come.
  const EsUnit* OpenVideoUnit() const;

 private:
  struct Track {
    EsUnit::Kind kind = EsUnit::Kind::kVideo;
    int lastCc = -1;
    bool open = false;
    bool lost = false;
    size_t expected = 0;  // payload size from the PES length, 0 = unbounded
    EsUnit unit;
  };

  void Process(bool final);
  void Packet(const uint8_t* p, uint64_t pos);
  void StartUnit(Track& t, const uint8_t* payload, size_t size, uint64_t pos);
  void Append(Track& t, const uint8_t* payload, size_t size);
  void Finish(Track& t);
  void Drop(Track& t);

  Sink sink_;
  std::vector<uint8_t> buf_;  // bytes not yet processed; buf_[0] is at offset_
  uint64_t offset_ = 0;
  bool inSync_ = false;
  std::map<uint16_t, Track> tracks_;
  int videoPid_ = -1;
  int audioPid_ = -1;
  uint64_t damaged_ = 0;
  common::VideoCodec codec_;
};

// True when an Annex B access unit holds an IDR slice (its first slice is of NAL type 5).
bool IsH264KeyFrame(const uint8_t* data, size_t size);
// True when an Annex B H.265 access unit is a random-access point: its first slice is an IRAP
// picture (NAL types 16..23: BLA, IDR, CRA), where decoding can begin.
bool IsH265KeyFrame(const uint8_t* data, size_t size);
bool IsKeyFrame(common::VideoCodec codec, const uint8_t* data, size_t size);

}  // namespace tkl
