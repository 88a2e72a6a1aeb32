// MP2 sound to AAC (FFmpeg's native encoder): MP4 players rarely play MPEG-1 Layer II.
// Decodes the packets, converts the samples to the encoder's planar float and hands on
// 1024-sample AAC frames with time stamps counted in samples from the first packet's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "player/export/av_objects.h"

namespace tkl_export {

class AudioToAac {
 public:
  using PacketSink = std::function<bool(AVPacket* packet)>;  // false stops with an error

  // `in` describes the source sound; false with FFmpeg's text when a codec will not open.
  bool Open(const AVCodecParameters* in, std::string* error);
  // The encoder's parameters for the MP4 stream (AAC, its AudioSpecificConfig).
  bool FillOutputParameters(AVCodecParameters* out) const;
  int SampleRate() const { return encoder_ ? encoder_->sample_rate : 0; }

  // A source packet with its time stamp in samples (1 / sample rate). Packets the decoder
  // rejects (a damaged frame) are skipped. Encoded packets go to `sink` with time stamps in
  // samples.
  bool Add(const AVPacket* packet, int64_t ptsSamples, const PacketSink& sink);
  // The rest: the last partial frame and what the encoder holds.
  bool Finish(const PacketSink& sink);

 private:
  // kWhole: only whole frames; kPadded: the rest as a frame filled up with silence (before
  // a gap); kLast: the rest as a short last frame.
  enum class Rest { kWhole, kPadded, kLast };
  bool EncodeFromFifo(Rest rest, const PacketSink& sink);
  bool Receive(const PacketSink& sink);

  CodecPtr decoder_;
  CodecPtr encoder_;
  SwrPtr resampler_;
  FifoPtr fifo_;
  FramePtr decoded_;
  FramePtr toEncode_;
  PacketPtr encoded_;
  int64_t nextPts_ = AV_NOPTS_VALUE;  // samples: time stamp of the fifo's first sample
};

}  // namespace tkl_export
