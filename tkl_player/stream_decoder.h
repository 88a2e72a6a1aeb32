// The decoding half of stream mode, without threads: demuxes stream bytes in any split,
// waits for a key frame at the start and after lost bytes, decodes the video and hands the
// pictures on; audio units go to the sound output. Used by the stream session's thread.
#pragma once

#include <functional>
#include <vector>

#include "tkl_player/audio_output.h"
#include "tkl_player/pts_unwrapper.h"
#include "tkl_player/ts_demuxer.h"
#include "tkl_player/video_decoder.h"

namespace tkl {

class StreamDecoder {
 public:
  // `pts` is the picture's unwrapped 90 kHz timestamp, or kNoPts.
  using FrameFn = std::function<void(AVFrame* frame, int64_t pts)>;

  StreamDecoder(common::VideoCodec codec, AudioOutput& audio, FrameFn onFrame);

  // `gapBefore`: bytes were lost before these. `audible`: the sound may be heard now.
  void Feed(const uint8_t* data, size_t size, bool gapBefore, bool audible);
  // Video units skipped while waiting for a key frame.
  uint64_t UnitsSkipped() const { return skipped_; }
  uint64_t FramesDecoded() const { return decoded_; }

 private:
  void OnUnit(EsUnit&& unit, bool audible);

  AudioOutput& audio_;
  FrameFn onFrame_;
  TsDemuxer demux_;
  VideoDecoder decoder_;
  PtsUnwrapper unwrap_;
  std::vector<EsUnit> units_;
  bool waitForKey_ = true;
  uint64_t skipped_ = 0;
  uint64_t decoded_ = 0;
};

}  // namespace tkl
