#include "tkl_player/audio_output.h"

#include "tkl_player/av_ptr.h"

namespace tkl {

class AudioOutput::Impl {
 public:
  bool Open(const common::StreamInfo& info) {
    const AVCodecID id =
        info.audioCodec == common::AudioCodec::kAac ? AV_CODEC_ID_AAC : AV_CODEC_ID_MP2;
    const AVCodec* codec = avcodec_find_decoder(id);
    if (codec == nullptr) return false;
    parser_.reset(av_parser_init(id));
    ctx_.reset(avcodec_alloc_context3(codec));
    pkt_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!parser_ || !ctx_ || !pkt_ || !frame_) return false;
    return avcodec_open2(ctx_.get(), codec, nullptr) == 0;
  }

  // Splits the unit into codec frames and decodes them; returns the samples decoded.
  uint64_t Decode(const EsUnit& unit) {
    uint64_t samples = 0;
    const uint8_t* data = unit.data.data();
    int left = static_cast<int>(unit.data.size());
    while (left > 0) {
      uint8_t* out = nullptr;
      int outSize = 0;
      const int used = av_parser_parse2(parser_.get(), ctx_.get(), &out, &outSize, data, left,
                                        AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
      if (used <= 0 && outSize == 0) break;
      data += used;
      left -= used;
      if (outSize == 0) continue;
      pkt_->data = out;
      pkt_->size = outSize;
      if (avcodec_send_packet(ctx_.get(), pkt_.get()) < 0) continue;
      while (avcodec_receive_frame(ctx_.get(), frame_.get()) == 0) {
        samples += static_cast<uint64_t>(frame_->nb_samples);
        av_frame_unref(frame_.get());
      }
    }
    return samples;
  }

  void Reset() {
    if (ctx_) avcodec_flush_buffers(ctx_.get());
  }

 private:
  ParserPtr parser_;
  CodecPtr ctx_;
  PacketPtr pkt_;
  FramePtr frame_;
};

AudioOutput::AudioOutput() = default;
AudioOutput::~AudioOutput() = default;

void AudioOutput::Configure(const common::StreamInfo& info) {
  std::lock_guard lock(mu_);
  impl_.reset();
  if (!info.HasAudio()) return;
  auto impl = std::make_unique<Impl>();
  if (impl->Open(info)) impl_ = std::move(impl);
}

void AudioOutput::Submit(const EsUnit& unit, bool audible) {
  std::lock_guard lock(mu_);
  if (!impl_) return;
  samples_.fetch_add(impl_->Decode(unit));
  (void)audible;
}

void AudioOutput::Reset() {
  std::lock_guard lock(mu_);
  if (impl_) impl_->Reset();
}

}  // namespace tkl
