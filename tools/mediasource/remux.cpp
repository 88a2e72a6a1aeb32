/*
 * Copies the H.264 or H.265 video of an input file, unchanged, into an MPEG transport stream that
 * is preceded by a stream header. Sound is either copied or converted to AAC. Run opens the input
 * and picks its best video and audio streams. It describes them in a StreamInfo and checks that
 * header by parsing it back. It then sets up the mpegts output, writes the header bytes, and
 * copies packets until end of file or a key frame past the time limit. Remuxer owns every FFmpeg
 * object, so any early return frees them; RemuxToRecording removes an output that Run created and
 * then failed on.
 */
#include "tools/mediasource/remux.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

#include "common/stream_header.h"
#include "tools/mediasource/ffmpeg_encode.h"

namespace mediasource {
namespace {

// Always returns false, so callers can write "return Fail(...)". With a nonzero FFmpeg code, that
// code's text is appended, as in "sound decoder: <text>".
bool Fail(std::string* error, const std::string& what, int code = 0) {
  if (error) *error = code != 0 ? what + ": " + AvErrorText(code) : what;
  return false;
}

// Sound that is neither AAC nor MP2, decoded and encoded again as AAC (mono or stereo).
class AacConverter {
 public:
  // Runs whether or not Open succeeded: every member starts null, so a half-opened converter is
  // torn down the same way.
  ~AacConverter() {
    avcodec_free_context(&dec_);
    avcodec_free_context(&enc_);
    swr_free(&swr_);
    if (fifo_ != nullptr) av_audio_fifo_free(fifo_);
    av_frame_free(&in_);
    av_frame_free(&out_);
    av_packet_free(&pkt_);
  }

  bool Open(const AVCodecParameters* par, std::string* error) {
    const AVCodec* dc = avcodec_find_decoder(par->codec_id);
    const AVCodec* ec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (dc == nullptr) return Fail(error, "no decoder for the input's sound");
    if (ec == nullptr) return Fail(error, "the AAC encoder is missing");
    dec_ = avcodec_alloc_context3(dc);
    enc_ = avcodec_alloc_context3(ec);
    in_ = av_frame_alloc();
    out_ = av_frame_alloc();
    pkt_ = av_packet_alloc();
    // The allocations that did succeed are freed later by the destructor.
    if (!dec_ || !enc_ || !in_ || !out_ || !pkt_) return Fail(error, "out of memory");
    avcodec_parameters_to_context(dec_, par);
    if (int rc = avcodec_open2(dec_, dc, nullptr); rc < 0) return Fail(error, "sound decoder", rc);
    // The input's sample rate is kept. Channels are folded to stereo or mono (six channels become
    // two, one stays one), and the bit rate is 64000 per channel, for example 128000 for stereo.
    enc_->sample_rate = dec_->sample_rate;
    enc_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&enc_->ch_layout, dec_->ch_layout.nb_channels >= 2 ? 2 : 1);
    enc_->bit_rate = 64000 * enc_->ch_layout.nb_channels;
    // A time base of one over the sample rate makes pts a sample count, which is what next_
    // counts.
    enc_->time_base = AVRational{1, enc_->sample_rate};
    if (int rc = avcodec_open2(enc_, ec, nullptr); rc < 0) return Fail(error, "AAC encoder", rc);
    // The resampler converts only channel layout and sample format, since both rates are equal. If
    // swr_init fails, rc is still 0, so the error carries no FFmpeg text.
    if (int rc = swr_alloc_set_opts2(&swr_, &enc_->ch_layout, enc_->sample_fmt, enc_->sample_rate,
                                     &dec_->ch_layout, dec_->sample_fmt, dec_->sample_rate, 0,
                                     nullptr);
        rc < 0 || swr_init(swr_) < 0)
      return Fail(error, "sound resampler", rc);
    // The FIFO collects resampled samples until a whole encoder frame of frame_size samples is
    // there. It starts with room for one frame and grows on write.
    fifo_ = av_audio_fifo_alloc(enc_->sample_fmt, enc_->ch_layout.nb_channels, enc_->frame_size);
    // The || turns a non-null FIFO into true and a null one into Fail's false.
    return fifo_ != nullptr || Fail(error, "out of memory");
  }

  const AVCodecContext* Encoder() const { return enc_; }

  // Takes one input packet (null = the end) and hands the AAC packets that are ready to
  // `out`, timed in samples of the encoder's rate.
  bool Convert(const AVPacket* packet, const PacketFn& out) {
    // A packet the decoder refuses is skipped and conversion goes on. A refused end-of-stream
    // (null) still drains the decoder and flushes below.
    if (avcodec_send_packet(dec_, packet) < 0 && packet != nullptr) return true;  // damaged
    while (avcodec_receive_frame(dec_, in_) == 0) {
      const bool ok = Push(in_);
      av_frame_unref(in_);
      if (!ok) return false;
      if (!EncodeReady(false, out)) return false;
    }
    // Only at the end is the remainder, fewer than frame_size samples, encoded as a short last
    // frame and the encoder flushed.
    if (packet == nullptr) return EncodeReady(true, out);
    return true;
  }

 private:
  // out_ is set up as the target shape, so swr_convert_frame allocates its buffer. The resampler
  // may hold samples back and return none, in which case nothing is written.
  bool Push(const AVFrame* frame) {
    av_frame_unref(out_);
    out_->format = enc_->sample_fmt;
    out_->sample_rate = enc_->sample_rate;
    av_channel_layout_copy(&out_->ch_layout, &enc_->ch_layout);
    if (swr_convert_frame(swr_, out_, frame) < 0) return false;
    if (out_->nb_samples == 0) return true;
    return av_audio_fifo_write(fifo_, reinterpret_cast<void**>(out_->extended_data),
                               out_->nb_samples) >= 0;
  }

  // Encodes while a full frame is buffered, or on the last call while anything is left. With
  // frame_size 1024 and 2500 samples, two frames go out and 452 samples stay; on the last call
  // those 452 go out as a third frame.
  bool EncodeReady(bool last, const PacketFn& out) {
    const int n = enc_->frame_size;
    while (av_audio_fifo_size(fifo_) >= n || (last && av_audio_fifo_size(fifo_) > 0)) {
      av_frame_unref(out_);
      out_->nb_samples = std::min(n, av_audio_fifo_size(fifo_));
      out_->format = enc_->sample_fmt;
      out_->sample_rate = enc_->sample_rate;
      av_channel_layout_copy(&out_->ch_layout, &enc_->ch_layout);
      if (av_frame_get_buffer(out_, 0) < 0) return false;
      av_audio_fifo_read(fifo_, reinterpret_cast<void**>(out_->data), out_->nb_samples);
      // pts counts samples from 0; writeConverted later moves them to where the input's sound
      // starts.
      out_->pts = next_;
      next_ += out_->nb_samples;
      if (avcodec_send_frame(enc_, out_) < 0 || !Receive(out)) return false;
    }
    if (last) {
      // A null frame puts the encoder into draining mode, and Receive collects its remaining
      // packets.
      avcodec_send_frame(enc_, nullptr);
      return Receive(out);
    }
    return true;
  }

  bool Receive(const PacketFn& out) {
    // Stops when the encoder has nothing more to give. Each packet is unreferenced after out, even
    // when out fails.
    while (avcodec_receive_packet(enc_, pkt_) == 0) {
      const bool ok = out(pkt_);
      av_packet_unref(pkt_);
      if (!ok) return false;
    }
    return true;
  }

  AVCodecContext* dec_ = nullptr;
  AVCodecContext* enc_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVAudioFifo* fifo_ = nullptr;
  AVFrame* in_ = nullptr;
  AVFrame* out_ = nullptr;
  AVPacket* pkt_ = nullptr;
  // Sample position given to the next encoded frame.
  int64_t next_ = 0;
};

// Holds everything Run opens, so every return path out of Run frees it in the destructor.
struct Remuxer {
  AVFormatContext* in = nullptr;
  AVFormatContext* out = nullptr;
  AVPacket* pkt = nullptr;
  std::unique_ptr<AacConverter> convert;
  int videoIn = -1;
  int audioIn = -1;
  bool created = false;  // the output file is ours to remove on failure

  ~Remuxer() {
    avformat_close_input(&in);
    if (out != nullptr) {
      // The output's file is closed before its context is freed.
      avio_closep(&out->pb);
      avformat_free_context(out);
    }
    av_packet_free(&pkt);
  }
};

// Sound is copied only when it is AAC or MP2 with one or two channels at 8000 to 96000 Hz. For
// example, six-channel AAC goes to the converter and comes out stereo.
std::optional<common::AudioCodec> CopiedAudio(const AVCodecParameters* par) {
  if (par->ch_layout.nb_channels < 1 || par->ch_layout.nb_channels > 2 ||
      par->sample_rate < 8000 || par->sample_rate > 96000)
    return std::nullopt;
  if (par->codec_id == AV_CODEC_ID_AAC) return common::AudioCodec::kAac;
  if (par->codec_id == AV_CODEC_ID_MP2) return common::AudioCodec::kMp2;
  return std::nullopt;
}

bool Run(Remuxer& r, const RemuxOptions& o, std::string* error) {
  const std::string in = o.input.string();
  if (int rc = avformat_open_input(&r.in, in.c_str(), nullptr, nullptr); rc < 0)
    return Fail(error, "cannot open " + in, rc);
  if (int rc = avformat_find_stream_info(r.in, nullptr); rc < 0)
    return Fail(error, "cannot read the streams of " + in, rc);
  r.videoIn = av_find_best_stream(r.in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (r.videoIn < 0) return Fail(error, in + " has no video");
  AVStream* vin = r.in->streams[r.videoIn];
  common::StreamInfo info;
  if (vin->codecpar->codec_id == AV_CODEC_ID_H264)
    info.videoCodec = common::VideoCodec::kH264;
  else if (vin->codecpar->codec_id == AV_CODEC_ID_HEVC)
    info.videoCodec = common::VideoCodec::kH265;
  else
    return Fail(error, "the video of " + in + " is neither H.264 nor H.265 (use --reencode)");
  info.width = static_cast<uint32_t>(vin->codecpar->width);
  info.height = static_cast<uint32_t>(vin->codecpar->height);
  // An unknown frame rate falls back to 25/1. The rate is reduced so numerator and denominator
  // both stay within 2^20; 30000/1001 already fits and stays as it is.
  AVRational rate = av_guess_frame_rate(r.in, vin, nullptr);
  if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
  av_reduce(&rate.num, &rate.den, rate.num, rate.den, 1 << 20);
  info.frameRateNum = static_cast<uint32_t>(rate.num);
  info.frameRateDen = static_cast<uint32_t>(rate.den);

  // Without sound, audioIn stays -1, so the loop ignores audio packets.
  if (o.withAudio) r.audioIn = av_find_best_stream(r.in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  AVCodecParameters* apar = r.audioIn >= 0 ? r.in->streams[r.audioIn]->codecpar : nullptr;
  if (apar != nullptr) {
    if (std::optional<common::AudioCodec> copied = CopiedAudio(apar)) {
      info.audioCodec = *copied;
      info.sampleRate = static_cast<uint32_t>(apar->sample_rate);
      info.channels = static_cast<uint32_t>(apar->ch_layout.nb_channels);
    } else {
      // The converter opens before the header is built, because the header's sample rate and
      // channel count come from its encoder.
      r.convert = std::make_unique<AacConverter>();
      if (!r.convert->Open(apar, error)) return false;
      info.audioCodec = common::AudioCodec::kAac;
      info.sampleRate = static_cast<uint32_t>(r.convert->Encoder()->sample_rate);
      info.channels = static_cast<uint32_t>(r.convert->Encoder()->ch_layout.nb_channels);
    }
  }
  // The header is parsed back here, so values the parser rejects end the run before any output
  // file exists.
  const common::StreamHeaderBytes header = common::BuildStreamHeader(info);
  std::string why;
  if (!common::ParseStreamHeader(header.data(), header.size(), &why))
    return Fail(error, "the input cannot be described by a stream header: " + why);

  // The muxer gets no file name; the file is opened later with avio_open so that the header bytes
  // can go first.
  if (int rc = avformat_alloc_output_context2(&r.out, nullptr, "mpegts", nullptr); rc < 0)
    return Fail(error, "mpegts muxer", rc);
  AVStream* vout = avformat_new_stream(r.out, nullptr);
  if (vout == nullptr || avcodec_parameters_copy(vout->codecpar, vin->codecpar) < 0)
    return Fail(error, "video stream");
  // The input container's codec tag is cleared, because a tag belongs to its container.
  vout->codecpar->codec_tag = 0;
  vout->time_base = AVRational{1, 90000};
  AVStream* aout = nullptr;
  if (apar != nullptr) {
    aout = avformat_new_stream(r.out, nullptr);
    if (aout == nullptr) return Fail(error, "audio stream");
    // Converted sound takes its parameters from the AAC encoder; copied sound takes the input's
    // parameters.
    const int rc = r.convert ? avcodec_parameters_from_context(aout->codecpar, r.convert->Encoder())
                             : avcodec_parameters_copy(aout->codecpar, apar);
    if (rc < 0) return Fail(error, "audio stream", rc);
    aout->codecpar->codec_tag = 0;
    aout->time_base = AVRational{1, 90000};
  }
  const std::string outPath = o.output.string();
  if (int rc = avio_open(&r.out->pb, outPath.c_str(), AVIO_FLAG_WRITE); rc < 0)
    return Fail(error, "cannot create " + outPath, rc);
  // From here on, a failure removes the file.
  r.created = true;
  // The raw header bytes go into pb before the muxer writes anything. A failed write here shows up
  // only in the pb->error check at the end.
  avio_write(r.out->pb, header.data(), static_cast<int>(header.size()));
  if (int rc = avformat_write_header(r.out, nullptr); rc < 0)
    return Fail(error, "mpegts header", rc);

  r.pkt = av_packet_alloc();
  if (r.pkt == nullptr) return Fail(error, "out of memory");
  // The limit is in video time units, counted from the video's start. Ten seconds with time base
  // 1/90000 and start 0 give 900000.
  const int64_t start = vin->start_time != AV_NOPTS_VALUE ? vin->start_time : 0;
  const int64_t limit =
      o.seconds > 0 ? start + av_rescale_q(static_cast<int64_t>(o.seconds * AV_TIME_BASE),
                                           AV_TIME_BASE_Q, vin->time_base)
                    : INT64_MAX;
  // On the copy path this value is never used by writeConverted.
  const AVRational convertTb =
      r.convert ? r.convert->Encoder()->time_base : AVRational{1, 90000};
  // Converter packets arrive timed in samples; they are rescaled to aout's time base and shifted
  // by the input sound's start. At 48 kHz, pts 1024 becomes 1920 in 1/90000, and a start of 500 in
  // 1/1000 adds 45000.
  const auto writeConverted = [&](AVPacket* p) {
    p->stream_index = aout->index;
    av_packet_rescale_ts(p, convertTb, aout->time_base);
    // The converted sound starts where the input's sound starts.
    const int64_t offset = av_rescale_q(r.in->streams[r.audioIn]->start_time == AV_NOPTS_VALUE
                                            ? 0
                                            : r.in->streams[r.audioIn]->start_time,
                                        r.in->streams[r.audioIn]->time_base, aout->time_base);
    if (p->pts != AV_NOPTS_VALUE) p->pts += offset;
    if (p->dts != AV_NOPTS_VALUE) p->dts += offset;
    return av_interleaved_write_frame(r.out, p) >= 0;
  };
  bool videoDone = false;
  // Ends at end of file, or at the first video key frame whose time is at or past the limit.
  while (!videoDone) {
    const int rc = av_read_frame(r.in, r.pkt);
    if (rc == AVERROR_EOF) break;
    if (rc < 0) return Fail(error, "reading " + in, rc);
    const int index = r.pkt->stream_index;
    if (index == r.videoIn) {
      const int64_t t = r.pkt->pts != AV_NOPTS_VALUE ? r.pkt->pts : r.pkt->dts;
      // Video packets with no time at all are always written. Packets at or past the limit that
      // are not key frames are not written.
      if (t != AV_NOPTS_VALUE && t >= limit && (r.pkt->flags & AV_PKT_FLAG_KEY)) {
        videoDone = true;  // stop at a key frame past the end, so the last GOP is whole
      } else if (t == AV_NOPTS_VALUE || t < limit) {
        av_packet_rescale_ts(r.pkt, vin->time_base, vout->time_base);
        r.pkt->stream_index = vout->index;
        if (int w = av_interleaved_write_frame(r.out, r.pkt); w < 0)
          return Fail(error, "writing " + outPath, w);
      }
    } else if (index == r.audioIn && aout != nullptr) {
      AVStream* ain = r.in->streams[r.audioIn];
      // Audio time is moved into video time units so it can be compared with the limit; a packet
      // without pts counts as 0 and is kept.
      const int64_t t = av_rescale_q(r.pkt->pts != AV_NOPTS_VALUE ? r.pkt->pts : 0,
                                     ain->time_base, vin->time_base);
      if (t < limit) {
        if (r.convert) {
          if (!r.convert->Convert(r.pkt, writeConverted))
            return Fail(error, "converting the sound to AAC");
        } else {
          av_packet_rescale_ts(r.pkt, ain->time_base, aout->time_base);
          r.pkt->stream_index = aout->index;
          if (int w = av_interleaved_write_frame(r.out, r.pkt); w < 0)
            return Fail(error, "writing " + outPath, w);
        }
      }
    }
    av_packet_unref(r.pkt);
  }
  // After a break, pkt still holds the key frame that stopped the loop.
  av_packet_unref(r.pkt);
  // The final call flushes leftover samples and the encoder's delayed packets.
  if (r.convert && !r.convert->Convert(nullptr, writeConverted))
    return Fail(error, "converting the sound to AAC");
  if (int rc = av_write_trailer(r.out); rc < 0) return Fail(error, "writing " + outPath, rc);
  // pb->error catches failed writes that returned no status, such as the raw header write.
  if (r.out->pb->error < 0) return Fail(error, "writing " + outPath, r.out->pb->error);
  return true;
}

}  // namespace

// The Remuxer lives in its own scope, so the output file is closed before it may be removed.
bool RemuxToRecording(const RemuxOptions& options, std::string* error) {
  bool ok = false;
  bool created = false;
  {
    Remuxer r;
    ok = Run(r, options, error);
    created = r.created;
  }
  if (!ok && created) {
    std::error_code ec;
    // The error_code overload does not throw; a failed removal is ignored.
    std::filesystem::remove(options.output, ec);
  }
  return ok;
}

}  // namespace mediasource
