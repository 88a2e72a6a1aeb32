/*
 * Converts source sound to AAC in three stages that share one sample fifo. Open builds a decoder,
 * an AAC encoder and a resampler that changes only the sample format. Add decodes each packet,
 * puts the converted samples into the fifo and encodes every whole encoder frame in it. Finish
 * encodes what the fifo still holds and drains the encoder. nextPts_ is the stamp of the fifo's
 * first sample and grows by each frame taken out, so output stamps count samples. Open must
 * succeed before Add is called.
 */
#include "player/export/audio_to_aac.h"

#include <algorithm>
#include <cstdlib>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace tkl_export {

bool AudioToAac::Open(const AVCodecParameters* in, std::string* error) {
  // FFmpeg's text is added only when a nonzero code is given; a null error pointer just gets
  // nothing.
  auto fail = [&](const std::string& what, int code) {
    if (error) *error = what + (code ? ": " + AvErrorText(code) : std::string());
    return false;
  };
  const AVCodec* dec = avcodec_find_decoder(in->codec_id);
  const AVCodec* enc = avcodec_find_encoder_by_name("aac");
  if (!dec) return fail("no decoder for the sound", 0);
  if (!enc) return fail("no AAC encoder", 0);
  decoder_.reset(avcodec_alloc_context3(dec));
  int r = avcodec_parameters_to_context(decoder_.get(), in);
  if (r < 0 || (r = avcodec_open2(decoder_.get(), dec, nullptr)) < 0)
    return fail("cannot open the sound decoder", r);

  encoder_.reset(avcodec_alloc_context3(enc));
  // The decoder's rate after opening comes first, the source parameters are the fallback; the same
  // rate is used on both sides of the resampler, so no rate conversion happens.
  encoder_->sample_rate = decoder_->sample_rate > 0 ? decoder_->sample_rate : in->sample_rate;
  int channels = decoder_->ch_layout.nb_channels > 0 ? decoder_->ch_layout.nb_channels
                                                     : in->ch_layout.nb_channels;
  // An unknown channel count falls back to mono, so the layout, the bit rate and the fifo all get
  // a valid count; two channels give 128000 bit/s.
  if (channels <= 0) channels = 1;
  av_channel_layout_default(&encoder_->ch_layout, channels);
  encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
  // About the quality of the MP2 sound cameras send, for speech: 64 kbit/s a channel.
  encoder_->bit_rate = 64000 * channels;
  encoder_->time_base = AVRational{1, encoder_->sample_rate};
  encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;  // the AudioSpecificConfig for the MP4
  if ((r = avcodec_open2(encoder_.get(), enc, nullptr)) < 0)
    return fail("cannot open the AAC encoder", r);

  SwrContext* swr = nullptr;
  // Both layouts are the encoder's, so the resampler only turns the decoder's sample format into
  // planar float.
  r = swr_alloc_set_opts2(&swr, &encoder_->ch_layout, encoder_->sample_fmt, encoder_->sample_rate,
                          &encoder_->ch_layout, decoder_->sample_fmt, encoder_->sample_rate, 0,
                          nullptr);
  // The context is owned before swr_init runs, so a failed init still frees it.
  resampler_.reset(swr);
  if (r < 0 || (r = swr_init(swr)) < 0) return fail("cannot convert the sound", r);
  fifo_.reset(av_audio_fifo_alloc(encoder_->sample_fmt, channels, 4096));
  decoded_.reset(av_frame_alloc());
  toEncode_.reset(av_frame_alloc());
  encoded_.reset(av_packet_alloc());
  if (!fifo_ || !decoded_ || !toEncode_ || !encoded_) return fail("out of memory", 0);
  return true;
}

bool AudioToAac::FillOutputParameters(AVCodecParameters* out) const {
  return avcodec_parameters_from_context(out, encoder_.get()) >= 0;
}

bool AudioToAac::Add(const AVPacket* packet, int64_t ptsSamples, const PacketSink& sink) {
  // A packet the decoder refuses is dropped without an error, and the export goes on.
  if (avcodec_send_packet(decoder_.get(), packet) < 0) return true;  // a damaged frame
  for (;;) {
    const int r = avcodec_receive_frame(decoder_.get(), decoded_.get());
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
    if (r < 0) return true;
    // A gap in the sound (or the first frame) sets the clock from the packet's stamp.
    const int64_t buffered = av_audio_fifo_size(fifo_.get());
    // Example: with nextPts_ at 1000 and 500 samples buffered, the next frame is expected at 1500;
    // a stamp within one frame's length of that continues the clock, while 5000 is 3500 off, more
    // than a 1152-sample frame, so the rest is flushed padded with silence and the clock restarts
    // at 5000.
    if (nextPts_ == AV_NOPTS_VALUE ||
        std::llabs(nextPts_ + buffered - ptsSamples) > decoded_->nb_samples) {
      if (buffered > 0 && !EncodeFromFifo(Rest::kPadded, sink)) return false;
      nextPts_ = ptsSamples;
    }
    // A packet that decodes to several frames stamps each following frame after the one before it.
    ptsSamples += decoded_->nb_samples;
    uint8_t** planes = nullptr;
    if (av_samples_alloc_array_and_samples(&planes, nullptr, encoder_->ch_layout.nb_channels,
                                           decoded_->nb_samples, encoder_->sample_fmt, 0) < 0)
      return false;
    const int n =
        swr_convert(resampler_.get(), planes, decoded_->nb_samples,
                    const_cast<const uint8_t**>(decoded_->extended_data), decoded_->nb_samples);
    if (n > 0) av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(planes), n);
    av_freep(&planes[0]);
    av_freep(&planes);
    av_frame_unref(decoded_.get());
    if (!EncodeFromFifo(Rest::kWhole, sink)) return false;
  }
  return true;
}

bool AudioToAac::EncodeFromFifo(Rest rest, const PacketSink& sink) {
  const int frameSize = encoder_->frame_size > 0 ? encoder_->frame_size : 1024;
  for (;;) {
    const int buffered = av_audio_fifo_size(fifo_.get());
    // kWhole stops with less than one frame buffered; kPadded and kLast go on until the fifo is
    // empty.
    if (buffered == 0 || (buffered < frameSize && rest == Rest::kWhole)) return true;
    const int n = std::min(frameSize, buffered);
    av_frame_unref(toEncode_.get());
    // kPadded sends a full frame whose tail stays silent; kLast sends only what is left, e.g. 300
    // of 1024 samples.
    toEncode_->nb_samples = n < frameSize && rest == Rest::kPadded ? frameSize : n;
    toEncode_->format = encoder_->sample_fmt;
    toEncode_->sample_rate = encoder_->sample_rate;
    if (av_channel_layout_copy(&toEncode_->ch_layout, &encoder_->ch_layout) < 0 ||
        av_frame_get_buffer(toEncode_.get(), 0) < 0)
      return false;
    // The whole frame is silenced first, so the part beyond the n samples read stays silence.
    av_samples_set_silence(toEncode_->extended_data, 0, toEncode_->nb_samples,
                           encoder_->ch_layout.nb_channels, encoder_->sample_fmt);
    av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(toEncode_->extended_data), n);
    toEncode_->pts = nextPts_;
    // The clock moves by the samples taken, not by the padding, so sound after a gap keeps its own
    // stamp.
    nextPts_ += n;
    if (avcodec_send_frame(encoder_.get(), toEncode_.get()) < 0) return false;
    if (!Receive(sink)) return false;
  }
}

bool AudioToAac::Receive(const PacketSink& sink) {
  for (;;) {
    const int r = avcodec_receive_packet(encoder_.get(), encoded_.get());
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    const bool ok = sink(encoded_.get());
    av_packet_unref(encoded_.get());
    if (!ok) return false;
  }
}

bool AudioToAac::Finish(const PacketSink& sink) {
  if (!encoder_) return true;
  if (!EncodeFromFifo(Rest::kLast, sink)) return false;
  // A null frame starts the encoder's draining, so the frames it holds come out through Receive.
  if (avcodec_send_frame(encoder_.get(), nullptr) < 0) return false;
  return Receive(sink);
}

}  // namespace tkl_export
