#include "tkl_player/audio_output.h"

#include <vector>

#include "tkl_player/alsa_sink.h"
#include "tkl_player/av_ptr.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace tkl {

class AudioOutput::Impl {
 public:
  explicit Impl(const std::string& device) : sink_(device) {}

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

  // Splits the unit into codec frames, decodes them and plays them when `play` is set.
  // Returns the samples decoded and adds the samples the device took to `played`.
  uint64_t Decode(const EsUnit& unit, bool play, uint64_t& played) {
    uint64_t samples = 0;
    // FFmpeg's parser reads up to AV_INPUT_BUFFER_PADDING_SIZE bytes past the end it is
    // given: the unit goes in with zeroed padding behind it.
    padded_.assign(unit.data.begin(), unit.data.end());
    padded_.resize(unit.data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    const uint8_t* data = padded_.data();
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
        if (play) played += Play(frame_.get());
        av_frame_unref(frame_.get());
      }
    }
    return samples;
  }

  void Reset() {
    if (ctx_) avcodec_flush_buffers(ctx_.get());
    sink_.Drop();
  }

 private:
  // Converts to 16-bit interleaved at the stream's own rate and layout and writes it.
  uint64_t Play(const AVFrame* f) {
    const int channels = f->ch_layout.nb_channels;
    if (channels < 1 || channels > 2 || f->sample_rate <= 0) return 0;
    if (!swr_ || rate_ != f->sample_rate || channels_ != channels || format_ != f->format) {
      SwrContext* s = nullptr;
      AVChannelLayout layout = f->ch_layout;  // this FFmpeg takes non-const layouts
      if (swr_alloc_set_opts2(&s, &layout, AV_SAMPLE_FMT_S16, f->sample_rate, &layout,
                              static_cast<AVSampleFormat>(f->format), f->sample_rate, 0,
                              nullptr) < 0 ||
          swr_init(s) < 0) {
        swr_free(&s);
        return 0;
      }
      swr_.reset(s);
      rate_ = f->sample_rate;
      channels_ = channels;
      format_ = f->format;
    }
    if (!sink_.Open(rate_, channels_)) return 0;
    buffer_.resize(static_cast<size_t>(f->nb_samples) * static_cast<size_t>(channels));
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(buffer_.data())};
    const int n = swr_convert(swr_.get(), out, f->nb_samples,
                              const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    if (n <= 0) return 0;
    return static_cast<uint64_t>(sink_.Write(buffer_.data(), n));
  }

  AlsaSink sink_;
  ParserPtr parser_;
  CodecPtr ctx_;
  PacketPtr pkt_;
  FramePtr frame_;
  SwrPtr swr_;
  int rate_ = 0, channels_ = 0, format_ = -1;
  std::vector<int16_t> buffer_;
  std::vector<uint8_t> padded_;  // the unit being parsed, with FFmpeg's padding
};

AudioOutput::AudioOutput(std::string device) : device_(std::move(device)) {}
AudioOutput::~AudioOutput() = default;

void AudioOutput::Configure(const common::StreamInfo& info) {
  std::lock_guard lock(mu_);
  impl_.reset();
  wasAudible_ = false;
  if (!info.HasAudio()) return;
  auto impl = std::make_unique<Impl>(device_);
  if (impl->Open(info)) impl_ = std::move(impl);
}

void AudioOutput::Submit(const EsUnit& unit, bool audible) {
  std::lock_guard lock(mu_);
  if (!impl_) return;
  const bool play = audible && enabled_.load();
  if (!play) {
    // Skipped units break the decoder's continuity; it starts fresh when sound resumes.
    if (wasAudible_) impl_->Reset();
    wasAudible_ = false;
    return;
  }
  wasAudible_ = true;
  uint64_t played = 0;
  decoded_.fetch_add(impl_->Decode(unit, true, played));
  played_.fetch_add(played);
}

void AudioOutput::Reset() {
  std::lock_guard lock(mu_);
  if (impl_) impl_->Reset();
}

}  // namespace tkl
