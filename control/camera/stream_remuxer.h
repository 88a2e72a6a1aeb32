// From a camera's packets to our stream format, without re-encoding: the streams are
// checked and described by a 1024-byte stream header, and each packet is remuxed into
// MPEG-TS by libavformat's muxer and handed on at once, with a mark on the bytes that begin
// a key frame (the muxer writes its tables just before each key frame, so from such a mark
// on the bytes are a stream of their own).
//
// What the DVR streams guarantee and cameras do not, the remuxer makes so: the stream
// begins at a key frame (sound before it is dropped), the parameter sets precede every key
// frame (many cameras send them only in the session description), decoding times rise
// strictly (RTSP carries presentation times only, so with B-frames they are derived), and
// the times of a new session continue those of the previous one, so a player that stays
// open across a reconnection sees no jump backwards.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/stream_header.h"
#include "control/camera/rtsp_input.h"

extern "C" {
struct AVFormatContext;
struct AVIOContext;
struct AVPacket;
}

namespace telvista::camera {

constexpr common::VideoCodec kVideoH265 = common::VideoCodec::kH265;

struct StreamDescription {
  common::StreamInfo info;
  std::string videoName;     // "H.264" or "H.265"
  std::string droppedAudio;  // the name of a sound format we cannot carry, or ""
  int videoDelay = 0;        // frames of reordering the stream announces (B-frames)
  // For the log and the settings dialog, e.g. "H.264 352x288 25帧/秒，AAC声音".
  std::string Summary() const;
};

// Checks the streams the input found and describes what the stream will carry. False with
// kUnsupportedVideo, kBadStream or kNoVideo.
bool DescribeStreams(const AVFormatContext* input, int video, int audio, StreamDescription* out,
                     FaultInfo* why);

class StreamRemuxer {
 public:
  // Bytes of the stream body; keyFrame marks bytes that begin with a key frame's tables.
  using Sink = std::function<void(const uint8_t* data, size_t size, bool keyFrame)>;

  StreamRemuxer() = default;
  ~StreamRemuxer();
  StreamRemuxer(const StreamRemuxer&) = delete;
  StreamRemuxer& operator=(const StreamRemuxer&) = delete;

  // Opens the muxer for the described streams of `input`. Timestamps begin at `startPts`
  // (90 kHz). False with FFmpeg's reason.
  bool Open(const AVFormatContext* input, int video, int audio, const StreamDescription& desc,
            int64_t startPts, std::string* error);
  // Remuxes one input packet (other streams are ignored). False when the muxer failed.
  bool Write(const AVPacket* packet, const Sink& sink);
  void Close();

  // The 90 kHz time at which a following session should begin.
  int64_t NextPts() const { return lastVideoPts_ + frameTicks_; }
  int64_t VideoFrames() const { return videoFrames_; }

 private:
  static int WriteBytes(void* opaque, uint8_t* data, int size);
  bool Emit(AVPacket* out, bool keyFrame, const Sink& sink);
  int64_t VideoDts(int64_t pts, int64_t inputDts);

  const AVFormatContext* in_ = nullptr;
  AVFormatContext* out_ = nullptr;
  AVIOContext* io_ = nullptr;
  AVPacket* pkt_ = nullptr;
  std::vector<uint8_t> pending_;
  int video_ = -1;
  int audio_ = -1;
  bool hevc_ = false;
  std::vector<uint8_t> paramSets_;  // the latest VPS/SPS/PPS, Annex B

  bool started_ = false;  // the first key frame has gone out
  int64_t startPts_ = 0;
  int64_t offset_ = 0;
  int64_t frameTicks_ = 3600;
  int64_t lastVideoPts_ = 0;
  int64_t maxVideoPts_ = INT64_MIN;
  int64_t lastDts_[2] = {INT64_MIN, INT64_MIN};
  int delay_ = 0;
  std::vector<int64_t> ptsBuffer_;
  int64_t videoFrames_ = 0;
};

}  // namespace telvista::camera
