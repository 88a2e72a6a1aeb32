/*
 * Wraps an FFmpeg decoding context. Open builds the context, packet and frame and keeps them only
 * when all succeed and the codec opens; until then every other method does nothing. Decode copies
 * one unit into the packet, sends it and hands each frame that is ready to the callback; Drain and
 * Reset end or forget the decoder's pictures.
 */
#include "tkl_player/video_decoder.h"

#include <cstring>

namespace tkl {

AVCodecID DecoderId(common::VideoCodec codec) {
  return codec == common::VideoCodec::kH265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
}

bool VideoDecoder::Open(common::VideoCodec videoCodec, int threads) {
  const AVCodec* codec = avcodec_find_decoder(DecoderId(videoCodec));
  if (codec == nullptr) return false;
  CodecPtr ctx(avcodec_alloc_context3(codec));
  PacketPtr pkt(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  if (!ctx || !pkt || !frame) return false;
  ctx->thread_count = threads;
  // PES timestamps are in 90 kHz units, so pts passes through unscaled.
  ctx->pkt_timebase = AVRational{1, 90000};
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return false;
  ctx_ = std::move(ctx);
  pkt_ = std::move(pkt);
  frame_ = std::move(frame);
  return true;
}

void VideoDecoder::Decode(const uint8_t* data, size_t size, int64_t pts, const FrameFn& out) {
  // av_new_packet takes an int size and adds padding, so larger units are refused.
  if (!ctx_ || size == 0 || size > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) return;
  if (av_new_packet(pkt_.get(), static_cast<int>(size)) < 0) return;
  std::memcpy(pkt_->data, data, size);
  pkt_->pts = pts == kNoPts ? AV_NOPTS_VALUE : pts;
  // Only the presentation time is given; the decoder orders pictures itself.
  pkt_->dts = AV_NOPTS_VALUE;
  // A damaged unit is refused by the decoder; decoding goes on with the next one.
  int rc = avcodec_send_packet(ctx_.get(), pkt_.get());
  // EAGAIN means output must be read first; frames are received, then the packet is sent once
  // more.
  if (rc == AVERROR(EAGAIN)) {
    Receive(out);
    rc = avcodec_send_packet(ctx_.get(), pkt_.get());
  }
  av_packet_unref(pkt_.get());
  Receive(out);
}

void VideoDecoder::Drain(const FrameFn& out) {
  if (!ctx_) return;
  // A null packet puts the decoder in draining mode, which lasts until Reset.
  avcodec_send_packet(ctx_.get(), nullptr);
  Receive(out);
}

void VideoDecoder::Reset() {
  if (ctx_) avcodec_flush_buffers(ctx_.get());
}

void VideoDecoder::SetSkipNonReference(bool on) {
  // AVDISCARD_NONREF skips pictures with no references to them.
  if (ctx_) ctx_->skip_frame = on ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
}

void VideoDecoder::SetSkipping(LoopFilter loopFilter, bool referenceOnly) {
  if (!ctx_) return;
  ctx_->skip_loop_filter = loopFilter == LoopFilter::kSkipOnAll           ? AVDISCARD_ALL
                           : loopFilter == LoopFilter::kSkipOnNonReference ? AVDISCARD_NONREF
                                                                          : AVDISCARD_DEFAULT;
  ctx_->skip_frame = referenceOnly ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
}

void VideoDecoder::Receive(const FrameFn& out) {
  while (avcodec_receive_frame(ctx_.get(), frame_.get()) == 0) {
    out(frame_.get());
    av_frame_unref(frame_.get());
  }
}

}  // namespace tkl
