/*
 * Turns the packets of an RTSP input into an MPEG-TS byte stream for a sink. DescribeStreams
 * checks the video codec, picture size and sound format and fills a StreamDescription.
 * StreamRemuxer::Open sets up an mpegts muxer whose output flows through WriteBytes into pending_.
 * Write rebases each packet's times onto a 90 kHz clock that starts at startPts, derives decoding
 * times, puts stored parameter sets in front of key frames that lack them, and passes the packet
 * to Emit, which hands the muxed bytes to the sink. Open must precede Write, and Close resets all
 * per-session state.
 */
#include "control/camera/stream_remuxer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace telvista::camera {
namespace {

// The 90 kHz clock of MPEG-TS; every output time below is counted in these ticks.
constexpr AVRational kTs{1, 90000};
// The first session begins one second in, so that decoding times of B-frame streams (which
// start before the first presentation time) stay positive.
constexpr int64_t kFirstPts = 90000;

// Calls `fn(nalType, begin, end)` for each NAL unit of an Annex B buffer; begin points at
// the start code. `hevc` selects the NAL header layout.
template <typename Fn>
void ForEachNal(const uint8_t* data, size_t size, bool hevc, Fn fn) {
  size_t i = 0;
  // Returns the offset of the next 00 00 01 at or after from, or size when there is none.
  auto findStart = [&](size_t from) {
    for (size_t k = from; k + 3 <= size; ++k)
      if (data[k] == 0 && data[k + 1] == 0 && data[k + 2] == 1) return k;
    return size;
  };
  size_t start = findStart(0);
  while (start < size) {
    const size_t header = start + 3;
    size_t next = findStart(header);
    size_t end = next;
    // A four-byte start code's leading zero belongs to the next one.
    if (next < size && next > header && data[next - 1] == 0) end = next - 1;
    // begin takes in the leading zero of a four-byte start code, so each unit handed on keeps its
    // whole start code and can be copied as it is.
    size_t begin = (start > 0 && data[start - 1] == 0) ? start - 1 : start;
    // A start code at the very end of the buffer has no header byte after it and is skipped.
    if (header < size) {
      // H.265 keeps the type in bits 1..6 of the first header byte and H.264 in its low five bits.
      // For example, 0x67 gives 7 in H.264 and 0x42 gives 33 in H.265.
      const int type = hevc ? (data[header] >> 1) & 0x3F : data[header] & 0x1F;
      fn(type, data + begin, data + end);
    }
    start = next;
    (void)i;
  }
}

// Type numbers as the H.264 and H.265 standards define them. The parameter sets are SPS/PPS (7, 8)
// or VPS/SPS/PPS (32–34). Key frames are IDR slices (5) or the H.265 random-access types 16–21.
// H.265 types 0–31 are all picture slices.
bool IsParamSet(int type, bool hevc) {
  return hevc ? (type >= 32 && type <= 34) : (type == 7 || type == 8);
}
bool IsSps(int type, bool hevc) {
  return hevc ? type == 33 : type == 7;
}
bool IsPicture(int type, bool hevc) {
  return hevc ? type <= 31 : (type >= 1 && type <= 5);
}
bool IsKey(int type, bool hevc) {
  return hevc ? (type >= 16 && type <= 21) : type == 5;
}

std::string Upper(const char* name) {
  std::string s = name != nullptr ? name : "?";
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A sound format's name as an operator knows it.
std::string AudioName(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_PCM_MULAW:
    case AV_CODEC_ID_PCM_ALAW:
      return "G.711";
    case AV_CODEC_ID_ADPCM_G726:
    case AV_CODEC_ID_ADPCM_G726LE:
      return "G.726";
    case AV_CODEC_ID_ADPCM_G722:
      return "G.722";
    default:
      return Upper(avcodec_get_name(id));
  }
}

// Accepts rates of at least one frame a second whose integer part is at most 120. 30000/1001
// passes; 0/0 and 1/25 do not.
bool UsableRate(AVRational r) {
  return r.num > 0 && r.den > 0 && r.num / r.den <= 120 && r.num >= r.den;
}

}  // namespace

std::string StreamDescription::Summary() const {
  char text[160];
  std::snprintf(text, sizeof text, "%s %ux%u %g帧/秒", videoName.c_str(), info.width,
                info.height, static_cast<double>(info.frameRateNum) / info.frameRateDen);
  std::string s = text;
  // Sound is named only for the two codecs the header can carry. Otherwise the summary gives the
  // name of the dropped format, or says there is no sound.
  if (info.audioCodec == common::AudioCodec::kAac) {
    std::snprintf(text, sizeof text, "，AAC声音 %uHz", info.sampleRate);
    s += text;
  } else if (info.audioCodec == common::AudioCodec::kMp2) {
    std::snprintf(text, sizeof text, "，MP2声音 %uHz", info.sampleRate);
    s += text;
  } else if (!droppedAudio.empty()) {
    s += "，声音格式" + droppedAudio + "不支持，只有图像";
  } else {
    s += "，无声音";
  }
  return s;
}

bool DescribeStreams(const AVFormatContext* input, int video, int audio, StreamDescription* out,
                     FaultInfo* why) {
  auto fail = [why](Fault f, std::string detail) {
    if (why != nullptr) *why = {f, std::move(detail)};
    return false;
  };
  // Only H.264 and H.265 pass, and only with a decoder available. A width or height of zero means
  // the probe did not learn the size, which is reported as no video. Sizes outside 16..4096 are
  // kBadStream, with "WxH" as the detail.
  if (video < 0) return fail(Fault::kNoVideo, "");
  const AVStream* vs = input->streams[video];
  const AVCodecParameters* vp = vs->codecpar;
  StreamDescription d;
  if (vp->codec_id == AV_CODEC_ID_H264) {
    d.info.videoCodec = common::VideoCodec::kH264;
    d.videoName = "H.264";
  } else if (vp->codec_id == AV_CODEC_ID_HEVC) {
    d.info.videoCodec = kVideoH265;
    d.videoName = "H.265";
  } else {
    return fail(Fault::kUnsupportedVideo, Upper(avcodec_get_name(vp->codec_id)));
  }
  if (avcodec_find_decoder(vp->codec_id) == nullptr)
    return fail(Fault::kUnsupportedVideo, d.videoName);
  if (vp->width == 0 || vp->height == 0) return fail(Fault::kNoVideo, "");
  if (vp->width < 16 || vp->height < 16 || vp->width > 4096 || vp->height > 4096) {
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", vp->width, vp->height);
    return fail(Fault::kBadStream, size);
  }
  d.info.width = static_cast<uint32_t>(vp->width);
  d.info.height = static_cast<uint32_t>(vp->height);
  // The frame rate falls back from the average rate to r_frame_rate and then to 25/1.
  AVRational rate = vs->avg_frame_rate;
  if (!UsableRate(rate)) rate = vs->r_frame_rate;
  if (!UsableRate(rate)) rate = AVRational{25, 1};
  d.info.frameRateNum = static_cast<uint32_t>(rate.num);
  d.info.frameRateDen = static_cast<uint32_t>(rate.den);
  // Clamped to 0..4; this is how many presentation times VideoDts holds back to derive decoding
  // times.
  d.videoDelay = std::clamp(vp->video_delay, 0, 4);

  d.info.audioCodec = common::AudioCodec::kNone;
  if (audio >= 0) {
    const AVCodecParameters* ap = input->streams[audio]->codecpar;
    const int channels = ap->ch_layout.nb_channels;
    const bool saneFormat = ap->sample_rate >= 8000 && ap->sample_rate <= 96000 &&
                            channels >= 1 && channels <= 2;
    // Sound is kept only as AAC with configuration extradata, or as MP2, at 8–96 kHz in mono or
    // stereo. Any other sound stream is recorded by name and left out, and the video still plays.
    if (ap->codec_id == AV_CODEC_ID_AAC && ap->extradata_size > 0 && saneFormat) {
      d.info.audioCodec = common::AudioCodec::kAac;
    } else if (ap->codec_id == AV_CODEC_ID_MP2 && saneFormat) {
      d.info.audioCodec = common::AudioCodec::kMp2;
    } else {
      d.droppedAudio = AudioName(ap->codec_id);
    }
    if (d.info.HasAudio()) {
      d.info.sampleRate = static_cast<uint32_t>(ap->sample_rate);
      d.info.channels = static_cast<uint32_t>(channels);
    }
  }
  *out = d;
  return true;
}

StreamRemuxer::~StreamRemuxer() {
  Close();
}

// The muxer's write callback appends every byte to pending_ and reports the whole size as written;
// Emit hands the bytes on.
int StreamRemuxer::WriteBytes(void* opaque, uint8_t* data, int size) {
  auto* self = static_cast<StreamRemuxer*>(opaque);
  self->pending_.insert(self->pending_.end(), data, data + size);
  return size;
}

bool StreamRemuxer::Open(const AVFormatContext* input, int video, int audio,
                         const StreamDescription& desc, int64_t startPts, std::string* error) {
  Close();
  auto fail = [&](const char* what) {
    if (error != nullptr) *error = what;
    Close();
    return false;
  };
  in_ = input;
  video_ = video;
  audio_ = desc.info.HasAudio() ? audio : -1;
  hevc_ = desc.info.videoCodec == kVideoH265;
  // A start time below kFirstPts is raised to it.
  startPts_ = std::max<int64_t>(startPts, kFirstPts);
  // One frame's length in 90 kHz ticks, at least 1: 25/1 gives 3600, and 30000/1001 gives 3003.
  frameTicks_ = std::max<int64_t>(
      1, av_rescale(90000, desc.info.frameRateDen, std::max<uint32_t>(1, desc.info.frameRateNum)));
  delay_ = desc.videoDelay;
  lastVideoPts_ = startPts_ - frameTicks_;

  if (avformat_alloc_output_context2(&out_, nullptr, "mpegts", nullptr) < 0)
    return fail("mpegts muxer");
  // 188 bytes is the MPEG-TS packet size; the buffer holds 64 such packets.
  constexpr int kIoSize = 188 * 64;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoSize));
  io_ = avio_alloc_context(buffer, kIoSize, 1, this, nullptr, &StreamRemuxer::WriteBytes, nullptr);
  // If avio_alloc_context fails, the buffer still has to be freed here. Once it succeeds, Close
  // frees the buffer through io_->buffer.
  if (buffer == nullptr || io_ == nullptr) {
    if (io_ == nullptr) av_free(buffer);
    return fail("out of memory");
  }
  out_->pb = io_;
  // Custom IO keeps the muxer from opening or closing any file itself. Flushing sends each written
  // packet on at once, and Emit's avio_flush pushes out the rest.
  out_->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_FLUSH_PACKETS;
  // Output stream 0 is video and stream 1 is sound when there is sound, matching the stream_index
  // that Write sets.
  for (int index : {video_, audio_}) {
    if (index < 0) continue;
    AVStream* s = avformat_new_stream(out_, nullptr);
    if (s == nullptr || avcodec_parameters_copy(s->codecpar, input->streams[index]->codecpar) < 0)
      return fail("stream parameters");
    // Clearing codec_tag lets the mpegts muxer choose its own tag instead of carrying the input
    // container's.
    s->codecpar->codec_tag = 0;
    s->time_base = kTs;
  }
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "max_delay", "0", 0);          // live: no mux delay
  av_dict_set(&opts, "pes_payload_size", "0", 0);   // each sound frame goes out at once
  const int rc = avformat_write_header(out_, &opts);
  av_dict_free(&opts);
  if (rc < 0) return fail("mpegts header");
  pkt_ = av_packet_alloc();
  if (pkt_ == nullptr) return fail("out of memory");
  pending_.reserve(256 * 1024);

  // Parameter sets from the session description, until the stream sends its own.
  const AVCodecParameters* vp = input->streams[video]->codecpar;
  paramSets_.clear();
  // Only extradata in Annex B form, starting with zero bytes, is scanned. Any other layout leaves
  // paramSets_ empty until the stream itself carries an SPS.
  if (vp->extradata_size > 3 && vp->extradata[0] == 0 && vp->extradata[1] == 0)
    ForEachNal(vp->extradata, static_cast<size_t>(vp->extradata_size), hevc_,
               [&](int type, const uint8_t* b, const uint8_t* e) {
                 if (IsParamSet(type, hevc_)) paramSets_.insert(paramSets_.end(), b, e);
               });
  return true;
}

void StreamRemuxer::Close() {
  // The output context is freed before the IO context. The timing state is then reset, so the next
  // Open begins a fresh session with started_ false.
  if (out_ != nullptr) {
    avformat_free_context(out_);
    out_ = nullptr;
  }
  if (io_ != nullptr) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  av_packet_free(&pkt_);
  pending_.clear();
  started_ = false;
  ptsBuffer_.clear();
  lastDts_[0] = lastDts_[1] = INT64_MIN;
  maxVideoPts_ = INT64_MIN;
  videoFrames_ = 0;
}

int64_t StreamRemuxer::VideoDts(int64_t pts, int64_t) {
  // RTSP carries presentation times only. With reordering (B-frames), a frame's decoding
  // time is the smallest of the last delay + 1 presentation times, as FFmpeg's muxers derive
  // it; without, it is the presentation time.
  if (delay_ == 0) return pts;
  // The buffer is rebuilt, and its history dropped, whenever delay_ changes, such as when Write
  // raises it to 2.
  if (ptsBuffer_.size() != static_cast<size_t>(delay_ + 1))
    ptsBuffer_.assign(static_cast<size_t>(delay_ + 1), AV_NOPTS_VALUE);
  ptsBuffer_[0] = pts;
  // Empty slots are seeded one and two frames (for delay 2) before the first time, so the first
  // decoding times count up towards the first presentation time.
  for (int i = 1; i < delay_ + 1 && ptsBuffer_[i] == AV_NOPTS_VALUE; ++i)
    ptsBuffer_[i] = pts + (i - delay_ - 1) * frameTicks_;
  // One bubble pass moves the new time into an ascending list, so slot 0 holds the smallest time.
  // That slot is returned and then overwritten by the next call. With delay 2 and frame units,
  // presentation times 0, 3, 1, 2 give decoding times -2, -1, 0, 1: rising, and each at or below
  // its own presentation time.
  for (int i = 0; i < delay_ && ptsBuffer_[i] > ptsBuffer_[i + 1]; ++i)
    std::swap(ptsBuffer_[i], ptsBuffer_[i + 1]);
  return ptsBuffer_[0];
}

bool StreamRemuxer::Write(const AVPacket* packet, const Sink& sink) {
  // Returns false only when copying or muxing a packet fails; each packet it skips returns true.
  if (out_ == nullptr || packet == nullptr || packet->size <= 0) return true;
  const bool isVideo = packet->stream_index == video_;
  const bool isAudio = audio_ >= 0 && packet->stream_index == audio_;
  if (!isVideo && !isAudio) return true;

  bool key = false, hasSps = false, picture = false;
  std::vector<uint8_t> freshParams;
  if (isVideo) {
    ForEachNal(packet->data, static_cast<size_t>(packet->size), hevc_,
               [&](int type, const uint8_t* b, const uint8_t* e) {
                 key = key || IsKey(type, hevc_);
                 picture = picture || IsPicture(type, hevc_);
                 hasSps = hasSps || IsSps(type, hevc_);
                 if (IsParamSet(type, hevc_)) freshParams.insert(freshParams.end(), b, e);
               });
    // A packet with an SPS replaces the stored sets with all the parameter sets it carries, so a
    // change of camera settings is followed.
    if (hasSps) paramSets_ = freshParams;
    // Parameter sets or SEI alone (and what the client hands on when a camera drops out in
    // the middle of a picture) carry no picture: a decoder would only complain of them.
    if (!picture) return true;
    if (!started_ && !key) return true;  // the stream begins at a key frame
  } else if (!started_) {
    return true;  // no sound before the first picture
  }

  // Times are rescaled from the input stream's time base to 90 kHz, preferring pts over dts. The
  // first picture fixes offset_ so that it lands on startPts_, and every later time of both
  // streams moves by the same offset, which keeps the sound in step. Example: a first picture at
  // 450000 ticks with startPts_ 90000 gives offset_ -360000.
  const AVRational tb = in_->streams[packet->stream_index]->time_base;
  const int slot = isVideo ? 0 : 1;
  int64_t pts;
  if (packet->pts != AV_NOPTS_VALUE || packet->dts != AV_NOPTS_VALUE) {
    pts = av_rescale_q(packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts, tb, kTs);
    if (!started_) offset_ = startPts_ - pts;
    pts += offset_;
  } else if (!started_) {
    // FFmpeg's RTSP client gives the very first picture no time when it has not yet seen a
    // sender report; the times that follow count from it, so it stands at 0.
    offset_ = startPts_;
    pts = startPts_;
  } else {
    // A packet without any time after the start is placed one frame after the latest picture, or
    // one tick after the last sound time.
    pts = isVideo ? lastVideoPts_ + frameTicks_ : lastDts_[1] + 1;
  }
  // Sound whose rebased time falls before the session start is dropped.
  if (isAudio && pts < startPts_) return true;

  int64_t dts = pts;
  if (isVideo) {
    // A time below an earlier one shows reordering that the probe did not report, so delay_ is
    // raised to 2 and VideoDts starts holding times back.
    if (maxVideoPts_ != INT64_MIN && pts < maxVideoPts_ && delay_ == 0) delay_ = 2;  // B-frames
    dts = std::min(VideoDts(pts, packet->dts), pts);
  }
  // Decoding times must rise strictly within each stream. A repeated or earlier time is pushed to
  // one tick after the last, and pts is raised to match when needed.
  if (lastDts_[slot] != INT64_MIN && dts <= lastDts_[slot]) dts = lastDts_[slot] + 1;
  pts = std::max(pts, dts);
  lastDts_[slot] = dts;

  av_packet_unref(pkt_);
  // A key frame without its own SPS gets the stored parameter sets copied in front of it, so a
  // decoder that joins at any key frame can start.
  if (isVideo && key && !hasSps && !paramSets_.empty()) {
    if (av_new_packet(pkt_, static_cast<int>(paramSets_.size()) + packet->size) < 0) return false;
    std::memcpy(pkt_->data, paramSets_.data(), paramSets_.size());
    std::memcpy(pkt_->data + paramSets_.size(), packet->data, static_cast<size_t>(packet->size));
  } else if (av_packet_ref(pkt_, packet) < 0) {
    return false;
  }
  pkt_->stream_index = isVideo ? 0 : 1;
  pkt_->pts = pts;
  pkt_->dts = dts;
  pkt_->duration = isVideo ? frameTicks_ : 0;
  pkt_->pos = -1;
  pkt_->flags = (isVideo && key) ? AV_PKT_FLAG_KEY : 0;
  // Only a picture that gets this far sets started_, so sound flows only after the first key frame
  // has been written.
  if (isVideo) {
    started_ = true;
    lastVideoPts_ = std::max(lastVideoPts_, pts);
    maxVideoPts_ = std::max(maxVideoPts_, pts);
    ++videoFrames_;
  }
  return Emit(pkt_, isVideo && key, sink);
}

bool StreamRemuxer::Emit(AVPacket* out, bool keyFrame, const Sink& sink) {
  // av_write_frame writes the packet without interleaving; the times are already in order within
  // each stream.
  const int rc = av_write_frame(out_, out);
  av_packet_unref(out);
  if (rc < 0) return false;
  // avio_flush pushes the muxed bytes through WriteBytes into pending_. They reach the sink in a
  // single call, flagged as a key frame when the packet was one. On a mux error nothing is handed
  // on.
  avio_flush(io_);
  if (!pending_.empty()) {
    sink(pending_.data(), pending_.size(), keyFrame);
    pending_.clear();
  }
  return true;
}

}  // namespace telvista::camera
