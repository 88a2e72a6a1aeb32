// The encoders and the transport stream muxer behind MediaSource.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "tools/mediasource/media_source.h"

namespace mediasource {

using PacketFn = std::function<bool(AVPacket* packet)>;

// H.264 with libx264 or H.265 with libx265 (ultrafast, zero latency, one thread, a fixed key
// frame interval of IDR pictures, no scene-cut key frames, no B-frames); timestamps count
// frames.
class VideoEncoder {
 public:
  ~VideoEncoder();
  bool Open(const SourceConfig& config, std::string* error);
  AVCodecContext* Context() const { return ctx_; }
  // The picture to fill before Encode (writable, YUV 4:2:0 at the configured size).
  AVFrame* Picture();
  bool Encode(int64_t frameNumber, const PacketFn& out);
  void Drain(const PacketFn& out);

 private:
  bool Receive(const PacketFn& out);
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* pkt_ = nullptr;
};

// A sine tone, encoded as AAC or MP2, mono.
class AudioEncoder {
 public:
  static std::unique_ptr<AudioEncoder> Open(Audio codec, int sampleRate, int toneHz,
                                            std::string* error);
  ~AudioEncoder();
  AVCodecContext* Context() const { return ctx_; }
  // Encodes whole codec frames until `samples` samples are covered.
  bool EncodeUntil(int64_t samples, const PacketFn& out);
  void Drain(const PacketFn& out);

 private:
  bool Receive(const PacketFn& out);
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* pkt_ = nullptr;
  int toneHz_ = 440;
  int64_t next_ = 0;  // samples encoded
};

// libavformat's MPEG-TS muxer writing into a byte vector through a custom I/O context.
class TsMuxer {
 public:
  ~TsMuxer();
  bool Open(const AVCodecContext* video, const AVCodecContext* audio, std::string* error);
  void SetOutput(std::vector<uint8_t>* out) { out_ = out; }
  bool WriteVideo(AVPacket* packet);
  bool WriteAudio(AVPacket* packet);
  bool Flush();
  void Finish();

 private:
  static int WritePacket(void* opaque, uint8_t* data, int size);
  bool Write(AVPacket* packet, int stream, AVRational from);

  AVFormatContext* fmt_ = nullptr;
  AVIOContext* io_ = nullptr;
  std::vector<uint8_t>* out_ = nullptr;
  AVRational videoTb_{1, 25};
  AVRational audioTb_{1, 16000};
  int64_t audioDelay_ = 0;
  bool finished_ = false;
};

std::string AvErrorText(int code);

}  // namespace mediasource
