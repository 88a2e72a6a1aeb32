// The decoding half of stream mode, without threads: demuxes stream bytes in any split and
// hands audio units to the sound output at once; video units wait, stamped with the arrival
// of the bytes that completed them, until the caller decodes them one at a time. Decoding
// waits for a key frame at the start and after lost bytes, keeps the delay bounded (a unit
// that waited longer than the bound makes the decoder skip its backlog to the newest key
// frame waiting, or to the next one to come) and decodes at the step it is given. Every
// unit that is not decoded into a picture is counted. Used by the stream session's thread.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "tkl_player/audio_output.h"
#include "tkl_player/live_governor.h"
#include "tkl_player/pts_unwrapper.h"
#include "tkl_player/ts_demuxer.h"
#include "tkl_player/video_decoder.h"

namespace tkl {

struct StreamDecoderCounts {
  uint64_t units = 0;            // video units that arrived
  uint64_t keyUnits = 0;         // of them key frames
  uint64_t beforeFirstKey = 0;   // skipped before the stream's first key frame
  uint64_t skippedAfterLoss = 0;  // skipped waiting for a key frame after lost bytes
  uint64_t skippedBacklog = 0;   // dropped with a backlog (the delay bound)
  uint64_t backlogSkips = 0;     // times a backlog was dropped
  uint64_t skippedByStep = 0;    // left out at the step "key frames only" and until the
                                 // key frame after it
  uint64_t decoderDropped = 0;   // given to the decoder without a picture coming out
                                 // (skipped frames at "reference frames only", damage)
  uint64_t decoded = 0;          // pictures out of the decoder
};

class StreamDecoder {
 public:
  // `pts` is the picture's unwrapped 90 kHz timestamp, or kNoPts; `arrival` is when the
  // bytes that completed its unit arrived.
  using FrameFn = std::function<void(AVFrame* frame, int64_t pts, LiveTime arrival)>;

  StreamDecoder(common::VideoCodec codec, AudioOutput& audio, FrameFn onFrame);

  // `gapBefore`: bytes were lost before these. `audible`: the sound may be heard now.
  // Complete video units wait for DecodeNext.
  void Feed(const uint8_t* data, size_t size, bool gapBefore, bool audible, LiveTime arrival);
  // Feeds and decodes everything at once, at full quality and without a delay bound.
  void Feed(const uint8_t* data, size_t size, bool gapBefore, bool audible);

  // Video units waiting.
  size_t Waiting() const { return pending_.size(); }
  // The unit arriving has not shown yet whether it is an IDR picture: its next bytes matter
  // before it is complete (pictures held for reordering come out when one begins).
  bool WatchingArrivingUnit() const { return demux_.OpenVideoUnit() != nullptr && !watchDecided_; }
  // Takes the next waiting video unit and decodes or skips it; false when none waits.
  // `smallPane`: the picture is shown much smaller than it is, so the loop filter may go.
  bool DecodeNext(LiveTime now, std::chrono::microseconds bound, DecodeStep step,
                  bool smallPane);
  // Drops the units waiting, up to the newest key frame among them, or all of them and those
  // that follow up to the next key frame.
  void SkipBacklog();

  const StreamDecoderCounts& Counts() const { return counts_; }

 private:
  struct Pending {
    EsUnit unit;
    LiveTime arrival;
  };

  void OnAudio(EsUnit&& unit, bool audible);
  // An IDR picture begins a new sequence: nothing after it refers to the pictures before,
  // and every picture the decoder holds back for reordering can be shown. When the first
  // bytes of one arrive (a large key frame may take a third of a second to come), the held
  // pictures come out at once, instead of when the key frame is complete.
  void WatchArrivingUnit();
  void DrainBeforeIdr();
  void DropBacklog(size_t count);
  void Decode(const Pending& p, DecodeStep step, bool smallPane);
  void OnPicture(AVFrame* f);
  // The decoder forgets what it holds; what was given to it and did not come out is counted.
  void ResetDecoder();

  const common::VideoCodec codec_;
  AudioOutput& audio_;
  FrameFn onFrame_;
  TsDemuxer demux_;
  VideoDecoder decoder_;
  PtsUnwrapper unwrap_;
  std::vector<EsUnit> units_;
  std::deque<Pending> pending_;
  // Units given to the decoder whose pictures have not come out, by timestamp. Pictures come
  // out in timestamp order, so one coming out settles every unit before it.
  std::map<int64_t, LiveTime> inDecoder_;
  LiveTime lastArrival_{};
  uint64_t watchedPos_ = UINT64_MAX;  // the arriving unit looked at, and whether it is known
  bool watchDecided_ = false;        // to be an IDR picture or not
  bool idrArriving_ = false;
  // Why non-key units are skipped until the next key frame, for the counts.
  enum class Wait { kNone, kFirstKey, kLoss, kBacklog, kStep };
  Wait wait_ = Wait::kFirstKey;
  StreamDecoderCounts counts_;
};

}  // namespace tkl
