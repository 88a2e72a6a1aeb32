/*
 * Turns pictures and tone samples into transport stream bytes with libavcodec and libavformat.
 * VideoEncoder and AudioEncoder each push a frame into their codec and hand every ready packet to
 * a PacketFn callback. TsMuxer takes those packets through WriteVideo and WriteAudio and writes
 * them, through a custom I/O callback, into the byte vector that SetOutput last set. A caller
 * opens both encoders first and passes their codec contexts to TsMuxer::Open, which copies their
 * parameters and keeps their time bases. It then alternates encoding with Flush, and ends with
 * Drain on each encoder before Finish.
 */
#include "tools/mediasource/ffmpeg_encode.h"

#include <cmath>
#include <string>

extern "C" {
#include <libavutil/opt.h>
}

namespace mediasource {

// Converts an FFmpeg error code to its message through av_strerror's fixed-size buffer.
std::string AvErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

namespace {

// Stores the text in `error` only when the caller gave one, adding FFmpeg's message only for a
// nonzero code. It always returns false so that callers can write `return Fail(...)`.
bool Fail(std::string* error, const std::string& what, int code = 0) {
  if (error) *error = code != 0 ? what + ": " + AvErrorText(code) : what;
  return false;
}

// Hands every packet the encoder has ready to `out`; false on an encoder error or when `out`
// refuses a packet.
bool ReceivePackets(AVCodecContext* ctx, AVPacket* pkt, const PacketFn& out) {
  while (true) {
    const int rc = avcodec_receive_packet(ctx, pkt);
    // EAGAIN means the encoder wants more input and EOF means it is fully drained, so both end the
    // loop as success; any other negative code is a failure.
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) return false;
    const bool ok = out(pkt);
    // The packet is unreferenced before `ok` is checked, so pkt_ is empty for the next receive
    // whatever `out` returned.
    av_packet_unref(pkt);
    if (!ok) return false;
  }
}

}  // namespace

// ---- video

VideoEncoder::~VideoEncoder() {
  avcodec_free_context(&ctx_);
  av_frame_free(&frame_);
  av_packet_free(&pkt_);
}

// Everything allocated here belongs to the object and is released by the destructor, even when
// Open returns false partway through.
bool VideoEncoder::Open(const SourceConfig& c, std::string* error) {
  const bool hevc = c.codec == common::VideoCodec::kH265;
  const char* name = hevc ? "libx265" : "libx264";
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (codec == nullptr) return Fail(error, std::string("the ") + name + " encoder is missing");
  ctx_ = avcodec_alloc_context3(codec);
  frame_ = av_frame_alloc();
  pkt_ = av_packet_alloc();
  if (!ctx_ || !frame_ || !pkt_) return Fail(error, "out of memory");
  ctx_->width = c.width;
  ctx_->height = c.height;
  ctx_->pix_fmt = AV_PIX_FMT_YUV420P;
  // A time base of 1/fps makes one tick one frame, which is why Encode can use the frame number as
  // pts; at 25 fps, frame 50 is at 2 s.
  ctx_->time_base = AVRational{1, c.fps};
  ctx_->framerate = AVRational{c.fps, 1};
  ctx_->gop_size = c.gopFrames;
  // Without B-frames, packets come out in display order with no reordering delay.
  ctx_->max_b_frames = 0;
  ctx_->thread_count = 1;
  av_opt_set(ctx_->priv_data, "preset", "ultrafast", 0);
  av_opt_set(ctx_->priv_data, "tune", "zerolatency", 0);
  // keyint and min-keyint are equal and scenecut is off, which fixes the key frame interval at
  // exactly gopFrames; with 25, key frames fall on frames 0, 25, 50 and so on.
  std::string params = "scenecut=0:keyint=" + std::to_string(c.gopFrames) +
                       ":min-keyint=" + std::to_string(c.gopFrames);
  // Closed GOPs: every key frame is an IDR picture, so a cut at any key frame plays alone.
  if (hevc) params += ":open-gop=0:bframes=0:frame-threads=1:pools=none:log-level=error";
  av_opt_set(ctx_->priv_data, hevc ? "x265-params" : "x264-params", params.c_str(), 0);
  // A positive bitrate gives capped rate control with a buffer of bit_rate bits, one second's
  // worth; for 800 kbps both the cap and the buffer are 800000. Zero selects constant quality at
  // crf 26 instead.
  if (c.bitrateKbps > 0) {
    ctx_->bit_rate = int64_t{c.bitrateKbps} * 1000;
    ctx_->rc_max_rate = ctx_->bit_rate;
    ctx_->rc_buffer_size = static_cast<int>(ctx_->bit_rate);
  } else {
    av_opt_set(ctx_->priv_data, "crf", "26", 0);
  }
  if (int rc = avcodec_open2(ctx_, codec, nullptr); rc < 0) return Fail(error, name, rc);
  // The frame buffer is allocated only after the codec has opened, with the same size and pixel
  // format as the context.
  frame_->format = AV_PIX_FMT_YUV420P;
  frame_->width = c.width;
  frame_->height = c.height;
  if (int rc = av_frame_get_buffer(frame_, 0); rc < 0) return Fail(error, "picture", rc);
  return true;
}

AVFrame* VideoEncoder::Picture() {
  // The encoder may still hold a reference to the previous picture; making the frame writable
  // gives the caller a buffer it can overwrite without changing that picture.
  av_frame_make_writable(frame_);
  return frame_;
}

bool VideoEncoder::Encode(int64_t frameNumber, const PacketFn& out) {
  frame_->pts = frameNumber;
  // Clearing pict_type leaves the picture type to the encoder and its fixed interval rather than
  // forcing one.
  frame_->pict_type = AV_PICTURE_TYPE_NONE;
  if (avcodec_send_frame(ctx_, frame_) < 0) return false;
  return Receive(out);
}

void VideoEncoder::Drain(const PacketFn& out) {
  // A null frame switches the encoder to draining, and Receive then collects the held packets
  // until EOF; the result is ignored because nothing is left to retry.
  avcodec_send_frame(ctx_, nullptr);
  Receive(out);
}

bool VideoEncoder::Receive(const PacketFn& out) {
  return ReceivePackets(ctx_, pkt_, out);
}

// ---- audio

std::unique_ptr<AudioEncoder> AudioEncoder::Open(Audio codecKind, int sampleRate, int toneHz,
                                                 std::string* error) {
  const AVCodec* codec =
      avcodec_find_encoder(codecKind == Audio::kAac ? AV_CODEC_ID_AAC : AV_CODEC_ID_MP2);
  if (codec == nullptr) {
    Fail(error, "the audio encoder is missing");
    return nullptr;
  }
  auto a = std::make_unique<AudioEncoder>();
  a->toneHz_ = toneHz;
  a->ctx_ = avcodec_alloc_context3(codec);
  a->frame_ = av_frame_alloc();
  a->pkt_ = av_packet_alloc();
  if (!a->ctx_ || !a->frame_ || !a->pkt_) return nullptr;
  AVCodecContext* ctx = a->ctx_;
  ctx->sample_rate = sampleRate;
  // The sample format follows each encoder: planar float for AAC and 16-bit integers for MP2.
  ctx->sample_fmt = codecKind == Audio::kAac ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
  av_channel_layout_default(&ctx->ch_layout, 1);
  ctx->bit_rate = codecKind == Audio::kAac ? 32000 : 64000;
  // With a time base of 1/sampleRate, pts counts samples, which matches next_ in EncodeUntil.
  ctx->time_base = AVRational{1, sampleRate};
  if (int rc = avcodec_open2(ctx, codec, nullptr); rc < 0) {
    Fail(error, "audio encoder", rc);
    return nullptr;
  }
  a->frame_->format = ctx->sample_fmt;
  // The frame holds exactly one codec frame of samples, and EncodeUntil fills every one of them
  // each round.
  a->frame_->nb_samples = ctx->frame_size;
  a->frame_->sample_rate = sampleRate;
  av_channel_layout_copy(&a->frame_->ch_layout, &ctx->ch_layout);
  if (int rc = av_frame_get_buffer(a->frame_, 0); rc < 0) {
    Fail(error, "audio frame", rc);
    return nullptr;
  }
  return a;
}

AudioEncoder::~AudioEncoder() {
  avcodec_free_context(&ctx_);
  av_frame_free(&frame_);
  av_packet_free(&pkt_);
}

bool AudioEncoder::EncodeUntil(int64_t samples, const PacketFn& out) {
  const int n = ctx_->frame_size;
  // Only whole frames are encoded, so coverage can pass `samples`. With a frame size of 1024 and
  // samples 640, one frame covers samples 0 to 1023 and next_ becomes 1024; a later call with 1280
  // encodes one more frame.
  while (next_ < samples) {
    if (av_frame_make_writable(frame_) < 0) return false;
    for (int i = 0; i < n; ++i) {
      // The time comes from the absolute sample index, so the sine stays continuous across frames.
      // Its amplitude is 0.2 of full scale, multiplied by 32767 for 16-bit samples; mono means
      // only data[0] is filled.
      const double t = static_cast<double>(next_ + i) / ctx_->sample_rate;
      const double v = 0.2 * std::sin(2 * M_PI * toneHz_ * t);
      if (ctx_->sample_fmt == AV_SAMPLE_FMT_FLTP)
        reinterpret_cast<float*>(frame_->data[0])[i] = static_cast<float>(v);
      else
        reinterpret_cast<int16_t*>(frame_->data[0])[i] = static_cast<int16_t>(v * 32767);
    }
    frame_->pts = next_;
    next_ += n;
    if (avcodec_send_frame(ctx_, frame_) < 0 || !Receive(out)) return false;
  }
  return true;
}

void AudioEncoder::Drain(const PacketFn& out) {
  avcodec_send_frame(ctx_, nullptr);
  Receive(out);
}

bool AudioEncoder::Receive(const PacketFn& out) {
  return ReceivePackets(ctx_, pkt_, out);
}

// ---- muxer

TsMuxer::~TsMuxer() {
  if (fmt_ != nullptr) {
    // Finish writes the trailer through io_ if that has not happened yet, so it runs before io_ is
    // freed. io_ is freed here because it was supplied as custom I/O.
    Finish();
    avformat_free_context(fmt_);
  }
  if (io_ != nullptr) {
    // avio may replace the buffer, so it is freed through io_->buffer rather than through the
    // pointer Open allocated.
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
}

int TsMuxer::WritePacket(void* opaque, uint8_t* data, int size) {
  auto* self = static_cast<TsMuxer*>(opaque);
  // Without an output vector the bytes are dropped; every byte is reported as written either way.
  if (self->out_ != nullptr) self->out_->insert(self->out_->end(), data, data + size);
  return size;
}

bool TsMuxer::Open(const AVCodecContext* video, const AVCodecContext* audio, std::string* error) {
  if (int rc = avformat_alloc_output_context2(&fmt_, nullptr, "mpegts", nullptr); rc < 0)
    return Fail(error, "mpegts muxer", rc);
  // The I/O buffer holds 64 transport packets of 188 bytes.
  constexpr int kIoSize = 188 * 64;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoSize));
  io_ = avio_alloc_context(buffer, kIoSize, 1, this, nullptr, &TsMuxer::WritePacket, nullptr);
  if (io_ == nullptr) return Fail(error, "out of memory");
  fmt_->pb = io_;
  // Flushing packets makes each written packet reach WritePacket promptly, so the vector collects
  // the bytes belonging to the current frame.
  fmt_->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_FLUSH_PACKETS;
  AVStream* vs = avformat_new_stream(fmt_, nullptr);
  if (vs == nullptr || avcodec_parameters_from_context(vs->codecpar, video) < 0)
    return Fail(error, "video stream");
  // Both streams use the 90 kHz clock of MPEG-TS; the encoders' time bases are kept so that Write
  // can rescale each packet.
  vs->time_base = AVRational{1, 90000};
  videoTb_ = video->time_base;
  if (audio != nullptr) {
    AVStream* as = avformat_new_stream(fmt_, nullptr);
    if (as == nullptr || avcodec_parameters_from_context(as->codecpar, audio) < 0)
      return Fail(error, "audio stream");
    as->time_base = AVRational{1, 90000};
    audioTb_ = audio->time_base;
    // initial_padding is the encoder's count of priming samples; WriteAudio adds it to audio
    // times.
    audioDelay_ = audio->initial_padding;
  }
  AVDictionary* opts = nullptr;
  // No extra mux delay: the stream is live.
  av_dict_set(&opts, "max_delay", "0", 0);
  // Every audio frame in a PES of its own, written at once instead of gathered.
  av_dict_set(&opts, "pes_payload_size", "0", 0);
  const int rc = avformat_write_header(fmt_, &opts);
  av_dict_free(&opts);
  if (rc < 0) return Fail(error, "mpegts header", rc);
  return true;
}

bool TsMuxer::Write(AVPacket* packet, int stream, AVRational from) {
  // Stream 0 is video and 1 is audio, the order in which Open created them. Timestamps are
  // rescaled from encoder ticks, so video frame 3 at 1/25 becomes 10800 at 1/90000.
  packet->stream_index = stream;
  av_packet_rescale_ts(packet, from, fmt_->streams[stream]->time_base);
  return av_write_frame(fmt_, packet) >= 0;
}

bool TsMuxer::WriteVideo(AVPacket* packet) {
  return Write(packet, 0, videoTb_);
}

bool TsMuxer::WriteAudio(AVPacket* packet) {
  // The encoder's priming samples come first with negative times; shift them to start at 0.
  if (packet->pts != AV_NOPTS_VALUE) packet->pts += audioDelay_;
  if (packet->dts != AV_NOPTS_VALUE) packet->dts += audioDelay_;
  return Write(packet, 1, audioTb_);
}

bool TsMuxer::Flush() {
  // A null packet flushes the muxer's interleaving queue, and avio_flush then pushes the buffered
  // bytes to WritePacket.
  if (av_write_frame(fmt_, nullptr) < 0) return false;
  avio_flush(io_);
  return true;
}

void TsMuxer::Finish() {
  // The guard makes the trailer get written once, whether Finish is called by the owner or by the
  // destructor.
  if (finished_) return;
  finished_ = true;
  av_write_trailer(fmt_);
  avio_flush(io_);
}

}  // namespace mediasource
