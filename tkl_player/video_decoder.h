// H.264 or H.265 decoding of the access units the demuxer hands out. One thread uses a decoder.
#pragma once

#include <functional>

#include "common/stream_header.h"
#include "tkl_player/av_ptr.h"
#include "tkl_player/ts_demuxer.h"

namespace tkl {

// The FFmpeg decoder of a stream header's video codec.
AVCodecID DecoderId(common::VideoCodec codec);

class VideoDecoder {
 public:
  using FrameFn = std::function<void(AVFrame* frame)>;

  // `threads` = 1 keeps one decoder to one core (16 panes share two cores); 0 = automatic.
  bool Open(common::VideoCodec codec, int threads);
  bool IsOpen() const { return ctx_ != nullptr; }
  // Decodes one access unit; its pts (90 kHz) comes out on the frame. Frames that are ready
  // go to `out` (the frame is only valid during the call).
  void Decode(const uint8_t* data, size_t size, int64_t pts, const FrameFn& out);
  // End of input: the frames still held come out. Reset() must follow before more input.
  void Drain(const FrameFn& out);
  // Forgets the pictures held (after a seek or a gap).
  void Reset();
  // Pictures that no other refers to are not decoded while on (fast playing).
  void SetSkipNonReference(bool on);
  // Cheaper decoding for live panes (FFmpeg's skip_loop_filter and skip_frame): the pictures
  // that leave out the in-loop deblocking filter (on pictures no other refers to, the change
  // stays in that picture; on all, it carries over to the following ones), and whether the
  // pictures no other refers to are skipped. All off after Open; may change between units.
  enum class LoopFilter { kAll, kSkipOnNonReference, kSkipOnAll };
  void SetSkipping(LoopFilter loopFilter, bool referenceOnly);

 private:
  void Receive(const FrameFn& out);

  CodecPtr ctx_;
  PacketPtr pkt_;
  FramePtr frame_;
};

}  // namespace tkl
